#!/usr/bin/env bash
# Runs the cargo side of the checks:
#   bash scripts/cargo_test.sh [test|clippy|doc|package|all]   (default: all)
#   test     cargo test, the root workspace (macro and runtime), then test_suite/ (twice: the
#            second time every body is expanded from its text and from its trees, compared)
#   clippy   cargo clippy --all-targets -D warnings on every workspace of the repository
#   doc      cargo doc of the workspace, and cargo doc and doctests of a crate that depends on
#            the runtime, without a warning
#   package  cargo package -p quorvel-macros: the packaged crate builds, without a warning
#
# Test-only crates (trybuild, async-trait) come from Debian's registry in
# /usr/share/cargo/registry when crates.io is not reachable. Cargo's --config flags do not reach
# the inner cargo that trybuild runs, so the registry is configured in a private CARGO_HOME under
# the target directory instead. Set QUORVEL_USE_CRATES_IO=1 to use the normal CARGO_HOME.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

target_dir="${CARGO_TARGET_DIR:-$root/target}"
# One target directory for both workspaces, so the macro is built once.
export CARGO_TARGET_DIR="$target_dir"
registry="${QUORVEL_DEBIAN_REGISTRY:-/usr/share/cargo/registry}"

if [[ "${QUORVEL_USE_CRATES_IO:-0}" != 1 ]]; then
    if [[ ! -d "$registry" ]]; then
        echo "cargo_test.sh: $registry is missing; install librust-trybuild-dev and" \
            "librust-async-trait-dev, or set QUORVEL_USE_CRATES_IO=1" >&2
        exit 1
    fi
    # cargo and rustc are found through the real CARGO_HOME before it is replaced.
    real_cargo_home="${CARGO_HOME:-${HOME:-/nonexistent}/.cargo}"
    cargo_bin="$(command -v cargo || true)"
    if [[ -z "$cargo_bin" && -x "$real_cargo_home/bin/cargo" ]]; then
        cargo_bin="$real_cargo_home/bin/cargo"
    fi
    if [[ -z "$cargo_bin" ]]; then
        echo "cargo_test.sh: cargo not found" >&2
        exit 1
    fi
    export PATH="$(dirname "$cargo_bin"):$PATH"
    # Pin rustup's own home so that its proxies keep finding their toolchains.
    if [[ -z "${RUSTUP_HOME:-}" && -d "${HOME:-/nonexistent}/.rustup" ]]; then
        export RUSTUP_HOME="$HOME/.rustup"
    fi

    mkdir -p "$target_dir/cargo-home"
    # Absolute: trybuild runs its cargo from another directory.
    cargo_home="$(cd "$target_dir/cargo-home" && pwd)"
    cat >"$cargo_home/config.toml" <<TOML
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"

[net]
offline = true
TOML
    export CARGO_HOME="$cargo_home"
fi

export CARGO_TERM_COLOR="${CARGO_TERM_COLOR:-never}"
step="${1:-all}"
case "$step" in
    test | clippy | doc | package | all) ;;
    *)
        echo "usage: cargo_test.sh [test|clippy|doc|package|all]" >&2
        exit 2
        ;;
esac
status=0

if [[ "$step" == test || "$step" == all ]]; then
    log="$target_dir/cargo-test.log"
    mkdir -p "$target_dir"
    : >"$log"
    # The workspace (macro and runtime), then the end-to-end suite, a workspace of its own.
    for manifest in Cargo.toml test_suite/Cargo.toml; do
        echo "cargo test --manifest-path $manifest (full output: $log)"
        if ! cargo test --manifest-path "$manifest" --workspace --no-fail-fast </dev/null >>"$log" 2>&1; then
            status=1
            echo "---- cargo test failed; the last 200 lines of $log ----"
            tail -n 200 "$log"
        fi
    done
    # Once more with every body that crossed as text expanded again from its trees: the two
    # answers must be the same bytes (the build script reruns when this variable changes, so
    # every expansion runs again). Its own log, so that the same tests are not counted twice.
    both="$target_dir/cargo-test-both-ways.log"
    echo "cargo test --manifest-path test_suite/Cargo.toml, every body both ways (full output: $both)"
    if ! QUORVEL_CHECK_TEXT_BODY=1 cargo test --manifest-path test_suite/Cargo.toml --workspace \
        --no-fail-fast </dev/null >"$both" 2>&1; then
        status=1
        echo "---- cargo test (both ways) failed; the last 200 lines of $both ----"
        tail -n 200 "$both"
    fi
    awk '/^test result:/ { p += $4; f += $6 } END { printf "both ways: %d passed, %d failed\n", p, f }' "$both"
    echo "---- summaries ----"
    grep -E '^(     Running|   Doc-tests|test result:)' "$log" || true
fi

if [[ "$step" == clippy || "$step" == all ]]; then
    # Every workspace of the repository (a crate outside the root workspace has its own), known
    # to git or new, not ignored: the crates a benchmark generates under target-*/ are not ours.
    # The bridge is then compiled as a module of the macro crate, so that it is linted too (its
    # optimised library is built by the build script, with lints capped).
    export QUORVEL_BRIDGE_IN_CRATE=1
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        manifests=$(git ls-files --cached --others --exclude-standard -- 'Cargo.toml' '*/Cargo.toml')
    else
        manifests=$(find . -name Cargo.toml -not -path '*/target*' -not -path './build*' | sed 's|^\./||')
    fi
    for manifest in $(echo "$manifests" | xargs grep -l '^\[workspace\]' | sort); do
        echo "cargo clippy --manifest-path $manifest --all-targets -- -D warnings"
        if ! cargo clippy --manifest-path "$manifest" --workspace --all-targets --quiet -- -D warnings </dev/null; then
            status=1
        fi
    done
    unset QUORVEL_BRIDGE_IN_CRATE
fi

if [[ "$step" == doc || "$step" == all ]]; then
    # Rustdoc gets the build script's cfg but not the paths it adds: documentation and
    # doctests must build wherever `cargo build` does, here and in a user's crate (which is
    # also how docs.rs builds the crates).
    echo "cargo doc --workspace --no-deps"
    RUSTDOCFLAGS="-D warnings" cargo doc --workspace --no-deps --quiet </dev/null || status=1
    user="$target_dir/doc-user"
    mkdir -p "$user/src"
    cat >"$user/Cargo.toml" <<TOML
[package]
name = "doc-user"
version = "0.0.0"
edition = "2021"

[dependencies]
quorvel = { path = "$root/quorvel" }

[workspace]
TOML
    cat >"$user/src/lib.rs" <<'RUST'
//! A crate that uses the macro.

/// Adds one.
///
/// ```
/// assert_eq!(doc_user::add_one(1), 2);
/// ```
#[quorvel::instrument(ret)]
pub fn add_one(x: u32) -> u32 {
    x + 1
}
RUST
    echo "cargo doc and cargo test --doc in a crate that depends on quorvel"
    (cd "$user" && RUSTDOCFLAGS="-D warnings" cargo doc --quiet </dev/null) || status=1
    (cd "$user" && cargo test --doc --quiet </dev/null) || status=1
fi

if [[ "$step" == package || "$step" == all ]]; then
    echo "cargo package -p quorvel-macros --offline --allow-dirty"
    # A target directory of its own: the packaged crate's build would otherwise share cargo's
    # fingerprints with the workspace's (same name, same place in its workspace), and a later
    # `cargo build` here would take the packaged copy's state for the checkout's.
    out="$(CARGO_TARGET_DIR="$target_dir/package-check" cargo package -p quorvel-macros --offline \
        --allow-dirty </dev/null 2>&1)" || status=1
    echo "$out"
    if grep -q '^warning' <<<"$out"; then
        echo "cargo package warned" >&2
        status=1
    fi
fi

if [[ $status -ne 0 ]]; then
    echo "cargo_test.sh: FAILED" >&2
fi
exit $status
