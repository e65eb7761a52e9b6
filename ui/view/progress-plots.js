// The two plots of the Progress view, drawn with uPlot (loaded the first time they are
// drawn): answers per day as bars and the median time to a correct answer as a line, over
// the window's days. Colours come from the page's palette, read at each drawing.

let uPlotLoaded = null;

function isLanguageTag(language) {
  try {
    return Intl.getCanonicalLocales(language).length === 1;
  } catch {
    return false;
  }
}

// uPlot makes its number format from navigator.language as it loads, and that throws when
// the language is no tag (a web view started under LANG=C reports "C"); it then loads as if
// the language were English.
async function importUPlot() {
  if (isLanguageTag(navigator.language)) return (await import('/vendor/uplot.js')).default;
  Object.defineProperty(navigator, 'language', { value: 'en-US', configurable: true });
  try {
    return (await import('/vendor/uplot.js')).default;
  } finally {
    delete navigator.language;
  }
}

function loadUPlot() {
  if (!uPlotLoaded) {
    const sheet = document.createElement('link');
    sheet.rel = 'stylesheet';
    sheet.href = '/vendor/uplot.css';
    document.head.append(sheet);
    uPlotLoaded = importUPlot();
  }
  return uPlotLoaded;
}

function palette() {
  const style = getComputedStyle(document.documentElement);
  const read = (name) => style.getPropertyValue(name).trim();
  return {
    text: read('--text'),
    axis: read('--text-tertiary'),
    grid: read('--border'),
    bar: read('--accent'),
    line: read('--success'),
  };
}

// Noon of each local day, in seconds, so the days sit in the middle of their ticks.
function dayTimes(labels) {
  return labels.map((label) => {
    const [year, month, day] = label.split('-').map(Number);
    return new Date(year, month - 1, day, 12).getTime() / 1000;
  });
}

function axes(colors) {
  const axis = {
    stroke: colors.axis,
    font: '10px Inter, sans-serif',
    grid: { stroke: colors.grid, width: 1 },
    ticks: { stroke: colors.grid, width: 1 },
  };
  return [axis, { ...axis, size: 40 }];
}

let drawn = [];
// What the drawn plots were made for: a later opening with the same colours and width only
// hands them new data, which costs far less than making them again.
let drawnFor = '';

/**
 * Draws both plots from practice_days' answer; `labels` are the window's days, oldest
 * first. Days without answers show no bar and leave a gap in the line.
 */
export async function drawProgressPlots({ answersBox, timesBox }, labels, days) {
  const uPlot = await loadUPlot();
  const byDay = new Map(days.map((day) => [day.day, day]));
  const times = dayTimes(labels);
  const answers = labels.map((label) => byDay.get(label)?.answers ?? 0);
  const medians = labels.map((label) => {
    const median = byDay.get(label)?.medianMs;
    return median === null || median === undefined ? null : median / 1000;
  });
  const colors = palette();
  const madeFor = JSON.stringify([colors, answersBox.clientWidth, timesBox.clientWidth]);
  if (drawn.length && madeFor === drawnFor) {
    drawn[0].setData([times, answers]);
    drawn[1].setData([times, medians]);
    return;
  }
  for (const plot of drawn) plot.destroy();
  drawnFor = madeFor;
  const common = (box) => ({
    width: Math.max(280, box.clientWidth || 560),
    height: 160,
    legend: { show: false },
    cursor: { show: false },
    axes: axes(colors),
  });
  drawn = [
    new uPlot(
      {
        ...common(answersBox),
        scales: { y: { range: (_, __, max) => [0, Math.max(1, max)] } },
        series: [
          {},
          {
            stroke: colors.bar,
            fill: colors.bar,
            paths: uPlot.paths.bars({ size: [0.6, 24] }),
            points: { show: false },
          },
        ],
      },
      [times, answers],
      answersBox,
    ),
    new uPlot(
      {
        ...common(timesBox),
        scales: { y: { range: (_, __, max) => [0, Math.max(1, max ?? 1) * 1.1] } },
        series: [
          {},
          {
            stroke: colors.line,
            width: 2,
            spanGaps: true,
            points: { show: true, size: 5, fill: colors.line },
          },
        ],
      },
      [times, medians],
      timesBox,
    ),
  ];
}
