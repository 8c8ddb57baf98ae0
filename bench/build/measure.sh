#!/usr/bin/env bash
# Clean-build time of a crate that depends on the macro beside a clean build of syn (features
# "full"), quote and proc-macro2 from Debian's registry, in the dev and the release profile, on
# all cores and on two (CORES, default 0,1). The builds are interleaved, so a load that comes
# and goes hits both.
#   bash bench/build/measure.sh [ROUNDS]      (default 3; prints a markdown table of medians)
# The macro is the packaged crate, as users get it from a registry (`cargo package`).
# The reference crate is made outside the repository, with a private offline CARGO_HOME whose
# crates.io is /usr/share/cargo/registry (QUORVEL_DEBIAN_REGISTRY moves it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
rounds="${1:-3}"
registry="${QUORVEL_DEBIAN_REGISTRY:-/usr/share/cargo/registry}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/home" "$work/ref/src"
cat >"$work/home/config.toml" <<TOML
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"

[net]
offline = true
TOML
cat >"$work/ref/Cargo.toml" <<'TOML'
[package]
name = "reference"
version = "0.0.0"
edition = "2021"

[lib]
proc-macro = true

[dependencies]
syn = { version = "1", features = ["full"] }
quote = "1"
proc-macro2 = "1"
TOML
: >"$work/ref/src/lib.rs"
# A user's crate: the packaged macro as a dependency, built as cargo builds every proc macro.
(cd "$root" && CARGO_TARGET_DIR="$work/package" cargo package -p quorvel-macros --offline \
  --allow-dirty --no-verify -q)
tar -xzf "$work"/package/package/quorvel-macros-*.crate -C "$work"
pkg="$(echo "$work"/quorvel-macros-*)"
mkdir -p "$work/user/src"
cat >"$work/user/Cargo.toml" <<TOML
[package]
name = "user"
version = "0.0.0"
edition = "2021"

[dependencies]
quorvel-macros = { path = "$pkg" }
TOML
: >"$work/user/src/lib.rs"
cargo_bin="$(command -v cargo)"
export PATH="$(dirname "$cargo_bin"):$PATH" CARGO_HOME="$work/home" CARGO_TERM_COLOR=never
if [[ -z "${RUSTUP_HOME:-}" && -d "${HOME:-/nonexistent}/.rustup" ]]; then
  export RUSTUP_HOME="$HOME/.rustup"
fi
(cd "$work/ref" && cargo generate-lockfile -q)
(cd "$work/user" && cargo generate-lockfile -q)

# seconds of one clean build: time_build DIR PROFILE CORES CARGO-ARGS...
time_build() {
  local dir="$1" profile="$2" cores="$3"
  shift 3
  local target="$work/target-$RANDOM"
  local pin=()
  [ "$cores" = all ] || pin=(taskset -c "$cores")
  local flag=()
  [ "$profile" = release ] && flag=(--release)
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$dir" && CARGO_TARGET_DIR="$target" "${pin[@]}" cargo build -q "${flag[@]}" "$@") >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; exit 1; }
  t1=$(date +%s.%N)
  rm -rf "$target"
  echo "$t0 $t1" | awk '{ printf "%.2f", $2 - $1 }'
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $(c++ --version | head -n 1); $(rustc --version)"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
two="${CORES:-0,1}"
echo "| profile | cores | syn+quote+proc-macro2 | the macro as a dependency | ratio | runs (reference / dependency) |"
echo "| --- | --- | ---: | ---: | ---: | --- |"
for profile in dev release; do
  for cores in all "$two"; do
    ref=() dep=()
    for _ in $(seq "$rounds"); do
      ref+=("$(time_build "$work/ref" "$profile" "$cores")")
      dep+=("$(time_build "$work/user" "$profile" "$cores")")
    done
    r="$(echo "${ref[*]}" | median)"
    d="$(echo "${dep[*]}" | median)"
    label="$cores"
    [ "$cores" = all ] && label="all ($(nproc))"
    ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
    echo "| $profile | $label | ${r} s | ${d} s | $(ratio "$d" "$r") | ${ref[*]} / ${dep[*]} |"
  done
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
