//! The quorvel runtime (placeholder).
