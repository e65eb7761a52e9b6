#!/usr/bin/env bash
# Restores the WebView2 SDK pinned by packaging/windows/webview2-sdk/webview2-sdk.csproj into
# build-windows/deps/nuget/ once (a stamp; a second run does nothing): its headers, the x64
# WebView2Loader.dll and its licence. Nothing of the package is committed.
# With dotnet it is a plain `dotnet restore`. Without it, the package is fetched as the NuGet
# client fetches it: the service index of the first source in the user's NuGet.Config (or
# KEYVANE_NUGET_SOURCE), its flat container, the .nupkg checked against the SHA-512 below.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${KEYVANE_WINDOWS_BUILD_DIR:-$root/build-windows}"
packages="$out/deps/nuget"
project="$root/packaging/windows/webview2-sdk/webview2-sdk.csproj"
id=microsoft.web.webview2
version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")
# The package's hash as NuGet records it (.nupkg.sha512): base64 of the SHA-512 of the .nupkg.
declare -A sha512=(
  [1.0.2903.40]=pDLSrpyma3xyOGXlw3Aowy7XceBdeJbukZzKLVdPCFvyfnn8PrCLylMn6c456ja0TcOOal8IdQCVONDRU2OGkw==
)
stamp="$packages/.stamp-$id-$version"
[ -f "$stamp" ] && exit 0

[ -n "${sha512[$version]:-}" ] || {
  echo "webview2-sdk: no SHA-512 recorded for $id $version in $0" >&2
  exit 1
}
dir="$packages/$id/$version"
mkdir -p "$packages"

if command -v dotnet >/dev/null; then
  echo "webview2-sdk: dotnet restore of $id $version"
  # The project's obj/ goes to the build folder, not beside the project file.
  # dotnet prints its errors on standard output: shown only when the restore fails.
  if ! log=$(DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$project" \
    --packages "$packages" -p:BaseIntermediateOutputPath="$out/webview2-sdk-obj/" \
    -p:MSBuildProjectExtensionsPath="$out/webview2-sdk-obj/" 2>&1); then
    echo "$log" >&2
    echo "webview2-sdk: dotnet restore of $id $version failed" >&2
    exit 1
  fi
else
  source="${KEYVANE_NUGET_SOURCE:-}"
  if [ -z "$source" ]; then
    config="${NUGET_CONFIG:-$HOME/.nuget/NuGet/NuGet.Config}"
    [ -f "$config" ] && source=$(grep -o 'value="[^"]*/index\.json"' "$config" | head -n 1 | cut -d'"' -f2)
  fi
  [ -n "$source" ] || {
    echo "webview2-sdk: no dotnet and no NuGet source: set KEYVANE_NUGET_SOURCE to a v3 service index" >&2
    exit 1
  }
  echo "webview2-sdk: $id $version from $source"
  base=$(curl -fsSL "$source" | node -e '
    let text = "";
    process.stdin.on("data", (d) => (text += d)).on("end", () => {
      const found = JSON.parse(text).resources.find((r) => r["@type"] === "PackageBaseAddress/3.0.0");
      if (!found) process.exit(1);
      process.stdout.write(found["@id"].replace(/\/?$/, "/"));
    });')
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  curl -fsSL -o "$tmp/$id.$version.nupkg" "$base$id/$version/$id.$version.nupkg"
  rm -rf "$dir"
  mkdir -p "$dir"
  unzip -q "$tmp/$id.$version.nupkg" -d "$dir"
  cp "$tmp/$id.$version.nupkg" "$dir/"
  openssl dgst -sha512 -binary "$dir/$id.$version.nupkg" | base64 -w0 >"$dir/$id.$version.nupkg.sha512"
fi

actual=$(openssl dgst -sha512 -binary "$dir/$id.$version.nupkg" | base64 -w0)
if [ "$actual" != "${sha512[$version]}" ]; then
  echo "webview2-sdk: $id.$version.nupkg does not have the recorded SHA-512 (got $actual)" >&2
  exit 1
fi
for file in build/native/include/WebView2.h build/native/x64/WebView2Loader.dll LICENSE.txt; do
  [ -f "$dir/$file" ] || {
    echo "webview2-sdk: $dir/$file is missing" >&2
    exit 1
  }
done
touch "$stamp"
