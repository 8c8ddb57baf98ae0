#!/usr/bin/env bash
# Clean-build time of a crate that depends on the macro beside a clean build of syn (features
# "full"), quote and proc-macro2 from Debian's registry, in the dev and the release profile, on
# all cores and on two (CORES, default 0,1). The builds are interleaved, so a load that comes
# and goes hits both.
#   bash bench/build/measure.sh [ROUNDS]      (default 3; prints a markdown table of medians)
# The macro is the packaged crate, as users get it from a registry (`cargo package`). With
# BEFORE=DIR (another checkout, say `git archive` of an older commit) its macro is built too,
# in the same rounds, as a column of its own.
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
# A user's crate: the packaged macro as a dependency from a registry (a directory source of
# its own, which takes crates.io's place for that crate), built as cargo builds every proc
# macro from a registry: no incremental state, lints capped.
# user_crate NAME TREE: packages TREE's macro and makes $work/NAME depend on it.
user_crate() {
  local dir="$work/$1" registry="$work/$1-registry" crate
  (cd "$2" && CARGO_TARGET_DIR="$work/$1-package" cargo package -p quorvel-macros --offline \
    --allow-dirty --no-verify -q)
  crate="$(echo "$work/$1-package"/package/quorvel-macros-*.crate)"
  mkdir -p "$registry" "$dir/src" "$dir/.cargo"
  tar -xzf "$crate" -C "$registry"
  echo "{\"package\":\"$(sha256sum "$crate" | cut -d' ' -f1)\",\"files\":{}}" \
    >"$(echo "$registry"/quorvel-macros-*)/.cargo-checksum.json"
  cat >"$dir/.cargo/config.toml" <<TOML
[source.crates-io]
replace-with = "macro"

[source.macro]
directory = "$registry"
TOML
  cat >"$dir/Cargo.toml" <<TOML
[package]
name = "user"
version = "0.0.0"
edition = "2021"

[dependencies]
quorvel-macros = "0.1"
TOML
  : >"$dir/src/lib.rs"
}
cargo_bin="$(command -v cargo)"
export PATH="$(dirname "$cargo_bin"):$PATH" CARGO_HOME="$work/home" CARGO_TERM_COLOR=never
if [[ -z "${RUSTUP_HOME:-}" && -d "${HOME:-/nonexistent}/.rustup" ]]; then
  export RUSTUP_HOME="$HOME/.rustup"
fi
(cd "$work/ref" && cargo generate-lockfile -q)
user_crate user "$root"
(cd "$work/user" && cargo generate-lockfile -q)
if [ -n "${BEFORE:-}" ]; then
  user_crate user-before "$BEFORE"
  (cd "$work/user-before" && cargo generate-lockfile -q)
fi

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
if [ -n "${BEFORE:-}" ]; then
  echo "| profile | cores | syn+quote+proc-macro2 | the macro as a dependency | ratio | before | ratio | runs (reference / dependency / before) |"
  echo "| --- | --- | ---: | ---: | ---: | ---: | ---: | --- |"
else
  echo "| profile | cores | syn+quote+proc-macro2 | the macro as a dependency | ratio | runs (reference / dependency) |"
  echo "| --- | --- | ---: | ---: | ---: | --- |"
fi
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
for profile in dev release; do
  for cores in all "$two"; do
    ref=() dep=() old=()
    for _ in $(seq "$rounds"); do
      ref+=("$(time_build "$work/ref" "$profile" "$cores")")
      dep+=("$(time_build "$work/user" "$profile" "$cores")")
      [ -z "${BEFORE:-}" ] || old+=("$(time_build "$work/user-before" "$profile" "$cores")")
    done
    r="$(echo "${ref[*]}" | median)"
    d="$(echo "${dep[*]}" | median)"
    label="$cores"
    [ "$cores" = all ] && label="all ($(nproc))"
    if [ -n "${BEFORE:-}" ]; then
      o="$(echo "${old[*]}" | median)"
      echo "| $profile | $label | ${r} s | ${d} s | $(ratio "$d" "$r") | ${o} s | $(ratio "$o" "$r") |" \
        "${ref[*]} / ${dep[*]} / ${old[*]} |"
    else
      echo "| $profile | $label | ${r} s | ${d} s | $(ratio "$d" "$r") | ${ref[*]} / ${dep[*]} |"
    fi
  done
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
