//! End-to-end tests of #[instrument].
