//! Which sources share a unity unit, what its object is called, and the remembered split.

use std::fs;
use std::path::{Path, PathBuf};

/// One translation unit: a single source, or a unity file that includes several.
pub struct Unit {
    pub sources: Vec<PathBuf>,
    pub object: PathBuf,
    /// A hot file, compiled alone with the hot flags (see `tools::hot_flags`).
    pub hot: bool,
}

pub fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let Ok(entries) = fs::read_dir(dir) else {
        return;
    };
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect_sources(&path, out);
        } else if let Some(name) = path.file_name().and_then(|n| n.to_str()) {
            if name.ends_with(".cpp") && !name.ends_with("_test.cpp") {
                out.push(path);
            }
        }
    }
}

/// Consecutive sources (so that a folder's files, which share headers, stay together) in at
/// most `jobs` groups of about equal size; a unit's cost is its code plus the headers it parses.
pub fn partition(sources: &[PathBuf], jobs: usize) -> Vec<Vec<PathBuf>> {
    const HEADERS: u64 = 25_000;
    let sizes: Vec<u64> = sources
        .iter()
        .map(|s| fs::metadata(s).map_or(0, |m| m.len()))
        .collect();
    let fill = |cap: u64| {
        let mut groups: Vec<Vec<PathBuf>> = Vec::new();
        let mut load = u64::MAX;
        for (s, &n) in sources.iter().zip(&sizes) {
            if load.saturating_add(n) > cap {
                groups.push(Vec::new());
                load = HEADERS;
            }
            load += n;
            groups.last_mut().unwrap().push(s.clone());
        }
        groups
    };
    let (mut lo, mut hi) = (
        HEADERS + sizes.iter().max().copied().unwrap_or(0),
        HEADERS + sizes.iter().sum::<u64>(),
    );
    while lo < hi {
        let mid = lo + (hi - lo) / 2;
        if fill(mid).len() <= jobs {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    fill(lo)
}

/// The groups of the last good build, if it had exactly these sources.
pub fn load_groups(obj_dir: &Path, sources: &[PathBuf]) -> Option<Vec<Vec<PathBuf>>> {
    let text = fs::read_to_string(obj_dir.join("groups")).ok()?;
    let groups: Vec<Vec<PathBuf>> = text
        .split("\n\n")
        .filter(|g| !g.is_empty())
        .map(|g| g.lines().map(PathBuf::from).collect())
        .collect();
    let mut saved: Vec<&PathBuf> = groups.iter().flatten().collect();
    saved.sort();
    (saved.len() == sources.len() && saved.iter().zip(sources).all(|(a, b)| *a == b))
        .then_some(groups)
}

pub fn save_groups(obj_dir: &Path, units: &[&Unit]) {
    let text: Vec<String> = units
        .iter()
        .map(|u| {
            u.sources
                .iter()
                .map(|s| format!("{}\n", s.display()))
                .collect()
        })
        .collect();
    let _ = fs::write(obj_dir.join("groups"), text.join("\n"));
}

pub fn unit_for(src: &Path, obj_dir: &Path, sources: Vec<PathBuf>) -> Unit {
    let name = if sources.len() == 1 {
        let rel = sources[0].strip_prefix(src).unwrap_or(&sources[0]);
        rel.to_string_lossy().replace(['/', '\\'], "__")
    } else {
        // Named by its first file, so that adding a file elsewhere leaves this object alone.
        let rel = sources[0].strip_prefix(src).unwrap_or(&sources[0]);
        format!(
            "unity__{}+{}",
            rel.to_string_lossy().replace(['/', '\\'], "__"),
            sources.len()
        )
    };
    Unit {
        sources,
        object: obj_dir.join(format!("{name}.o")),
        hot: false,
    }
}
