// How long one request for the document takes: table lookup plus Brotli decode in memory.

#include <benchmark/benchmark.h>

#include "assets/asset_lookup.hpp"
#include "assets/asset_server.hpp"
#include "assets/brotli_decode.hpp"
#include "assets/ui_assets.hpp"

namespace {

using namespace keyvane::assets;

void serve_request(benchmark::State& state, const char* path) {
  const AssetTable table = ui_asset_table();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto served = serve_asset(table, path);
    if (!served) {
      state.SkipWithError(served.error().c_str());
      return;
    }
    bytes += served->body.size();
    benchmark::DoNotOptimize(served->body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_ServeIndexHtml(benchmark::State& state) {
  serve_request(state, "/index.html");
}
BENCHMARK(BM_ServeIndexHtml);

// The largest file the page loads at start.
void BM_ServeVexflow(benchmark::State& state) {
  serve_request(state, "/vendor/vexflow.js");
}
BENCHMARK(BM_ServeVexflow);

// The lookup alone, for a path that falls through every candidate to the document.
void BM_ResolveMissingPath(benchmark::State& state) {
  const AssetTable table = ui_asset_table();
  for (auto _ : state) {
    benchmark::DoNotOptimize(resolve_request(table, "/no/such/path/here"));
  }
}
BENCHMARK(BM_ResolveMissingPath);

}  // namespace
