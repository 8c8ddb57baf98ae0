//! Empty: the edition-2024 probes live in `tests/`.
