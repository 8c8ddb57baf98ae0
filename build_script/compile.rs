//! Runs the compiler on the stale units, several at a time, splitting unity units that fail.

use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Output, Stdio};
use std::sync::{Condvar, Mutex};

use crate::fresh::up_to_date;
use crate::report::{fail, report};
use crate::tools::Tool;
use crate::units::{unit_for, Unit};

/// Compiles every stale unit, `jobs` at a time. A unit of several files that fails is split at
/// the file its first error is in (the earlier half then holds the other side of a name clash)
/// or else in halves, and the parts go back in the queue at once; a single file that fails has
/// its errors reported, each distinct one once. Each of the `hot` files is a unit of its own,
/// compiled with `hot_flags`.
#[allow(clippy::too_many_arguments)]
pub fn compile_all(
    cxx: &Tool,
    flags: &[String],
    hot_flags: &[String],
    src: &Path,
    obj_dir: &Path,
    groups: Vec<Vec<PathBuf>>,
    hot: Vec<PathBuf>,
    jobs: usize,
) -> Vec<Unit> {
    let hot_units = hot.into_iter().map(|h| Unit {
        hot: true,
        ..unit_for(src, obj_dir, vec![h])
    });
    let (mut done, mut stale): (Vec<Unit>, Vec<Unit>) = groups
        .into_iter()
        .map(|g| unit_for(src, obj_dir, g))
        .chain(hot_units)
        .partition(|u| up_to_date(&u.object));
    if !stale.is_empty() {
        probe(cxx, flags, obj_dir);
    }
    // Largest last: the queue is taken from the end.
    stale.sort_by_key(|u| u.sources.len());
    let total: usize = done.iter().chain(&stale).map(|u| u.sources.len()).sum();
    let queue = Mutex::new((stale, 0usize));
    let wake = Condvar::new();
    let results = Mutex::new((Vec::new(), Vec::<(PathBuf, String)>::new()));
    let split_at = Mutex::new(Vec::new());
    std::thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let unit = {
                    let mut q = queue.lock().unwrap();
                    loop {
                        if let Some(u) = q.0.pop() {
                            q.1 += 1;
                            break Some(u);
                        }
                        if q.1 == 0 {
                            break None;
                        }
                        q = wake.wait(q).unwrap();
                    }
                };
                let Some(unit) = unit else {
                    wake.notify_all();
                    break;
                };
                let result = compile(cxx, if unit.hot { hot_flags } else { flags }, &unit);
                let mut q = queue.lock().unwrap();
                q.1 -= 1;
                match result {
                    Ok(()) => results.lock().unwrap().0.push(unit),
                    Err(e) if unit.sources.len() == 1 => {
                        results.lock().unwrap().1.push((unit.sources[0].clone(), e))
                    }
                    Err(e) => {
                        let at = first_error_file(&e)
                            .and_then(|f| unit.sources.iter().position(|s| *s == f))
                            .map_or(unit.sources.len() / 2, |k| k.max(1));
                        let mut first = unit.sources;
                        let second = first.split_off(at);
                        let why = e.lines().find(|l| l.contains("error:")).unwrap_or_default();
                        split_at.lock().unwrap().push(why.to_string());
                        q.0.push(unit_for(src, obj_dir, second));
                        q.0.push(unit_for(src, obj_dir, first));
                    }
                }
                wake.notify_all();
            });
        }
    });
    let (built, mut failures) = results.into_inner().unwrap();
    done.extend(built);
    if failures.is_empty() {
        // Every file compiled alone, so each split was a clash of file-local names; the groups
        // are kept, and this shows once, on the build that found it.
        let prefix = format!("{}/", src.display());
        for why in split_at.into_inner().unwrap() {
            println!(
                "cargo:warning=two sources cannot share a unity unit, which slows every clean \
                 build; give the clashing file-local name another name (README.md, Building): {}",
                why.replace(&prefix, "src/")
            );
        }
    }
    if !failures.is_empty() {
        failures.sort();
        report(&failures);
        fail(&format!(
            "the C++ engine did not compile ({} of {} files failed; compiler: `{}` from {}; flags: {})",
            failures.len(),
            total,
            cxx.shown(),
            cxx.var,
            flags.join(" ")
        ));
    }
    done.sort_by(|a, b| a.sources.cmp(&b.sources));
    done
}

/// The file of the first error in a compiler's output (`path:line:col: error: ...`).
fn first_error_file(output: &str) -> Option<PathBuf> {
    output.lines().find_map(|line| {
        let at = line
            .find(": error:")
            .or_else(|| line.find(": fatal error:"))?;
        let mut parts = line[..at].rsplitn(3, ':');
        let (col, row, path) = (parts.next()?, parts.next()?, parts.next()?);
        let numeric = |s: &str| !s.is_empty() && s.bytes().all(|b| b.is_ascii_digit());
        (numeric(col) && numeric(row)).then(|| PathBuf::from(path))
    })
}

/// A tiny compile with the real flags, so that a bad flag or a broken compiler is reported once
/// rather than once per file.
fn probe(cxx: &Tool, flags: &[String], obj_dir: &Path) {
    let source = obj_dir.join("probe.cpp");
    let _ = fs::write(&source, "int quorvel_probe() { return 0; }\n");
    let out = cxx
        .command()
        .args(flags)
        .arg("-c")
        .arg(&source)
        .arg("-o")
        .arg(obj_dir.join("probe.o"))
        .output();
    match out {
        Ok(out) if out.status.success() => {}
        Ok(out) => {
            eprint!("{}", text(&out));
            fail(&format!(
                "the C++ compiler `{}` ({}) fails on an empty file with the flags: {}",
                cxx.shown(),
                cxx.var,
                flags.join(" ")
            ));
        }
        Err(e) => fail(&format!("cannot run `{}` ({}): {e}", cxx.shown(), cxx.var)),
    }
}

fn text(out: &Output) -> String {
    format!(
        "{}{}",
        String::from_utf8_lossy(&out.stdout),
        String::from_utf8_lossy(&out.stderr)
    )
}

fn compile(cxx: &Tool, flags: &[String], unit: &Unit) -> Result<(), String> {
    let depfile = unit.object.with_extension("d");
    let input = if unit.sources.len() == 1 {
        unit.sources[0].clone()
    } else {
        let path = unit.object.with_extension("cpp");
        let mut body = String::new();
        for s in &unit.sources {
            let s = s.to_string_lossy();
            if s.contains('"') || s.contains('\n') {
                return Err(format!(
                    "a source path cannot contain quotes or newlines: {s}"
                ));
            }
            body += &format!("#include \"{s}\"\n");
        }
        if fs::read_to_string(&path).ok().as_deref() != Some(body.as_str()) {
            fs::write(&path, body).map_err(|e| format!("cannot write {path:?}: {e}"))?;
        }
        path
    };
    let _ = fs::remove_file(&unit.object);
    // A unit of several files stops at its first error: it is only split and tried again.
    let fatal = (unit.sources.len() > 1).then_some("-Wfatal-errors");
    let out = cxx
        .command()
        .args(flags)
        .args(fatal)
        .arg("-MMD")
        .arg("-MF")
        .arg(&depfile)
        .arg("-c")
        .arg(&input)
        .arg("-o")
        .arg(&unit.object)
        .stdin(Stdio::null())
        .output()
        .map_err(|e| format!("cannot run `{}`: {e}", cxx.shown()))?;
    if out.status.success() {
        Ok(())
    } else {
        let _ = fs::remove_file(&unit.object);
        Err(text(&out))
    }
}
