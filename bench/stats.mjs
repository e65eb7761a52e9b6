// Median and 99th percentile of a list of milliseconds, as one line.
export function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

export function summarise(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const ms = (v) => `${v.toFixed(3)} ms`;
  return `median ${ms(percentile(sorted, 50))}  p99 ${ms(percentile(sorted, 99))}  max ${ms(sorted.at(-1))}`;
}
