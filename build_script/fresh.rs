//! Whether an object can be reused: the compiler-and-flags stamp, depfiles, stale leftovers.

use std::fs;
use std::path::{Path, PathBuf};
use std::time::SystemTime;

use crate::report::fail;
use crate::tools::Tool;

/// Objects built by another compiler or with other flags are removed before anything is reused.
pub fn check_stamp(cxx: &Tool, version: &str, flags: &[String], obj_dir: &Path) {
    let stamp = format!("{:?}\n{version}\n{flags:?}\n", cxx.words);
    let path = obj_dir.join("stamp");
    if fs::read_to_string(&path).ok().as_deref() == Some(stamp.as_str()) {
        return;
    }
    if let Ok(entries) = fs::read_dir(obj_dir) {
        for e in entries.flatten() {
            let _ = fs::remove_file(e.path());
        }
    }
    fs::write(&path, stamp).unwrap_or_else(|e| fail(&format!("cannot write {path:?}: {e}")));
}

fn mtime(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// True when the object and its depfile exist and nothing it was built from is newer.
pub fn up_to_date(object: &Path) -> bool {
    let Some(built) = mtime(object) else {
        return false;
    };
    let Ok(deps) = fs::read_to_string(object.with_extension("d")) else {
        return false;
    };
    let inputs = depfile_inputs(&deps);
    !inputs.is_empty()
        && inputs
            .iter()
            .all(|p| mtime(Path::new(p)).is_some_and(|t| t <= built))
}

/// The prerequisites of the first rule of a make-style depfile: words are separated by
/// unescaped blanks, `\ ` and `\#` stand for the character, `$$` for `$`, and a backslash
/// before a newline continues the line. Other backslashes are literal (Windows paths).
fn depfile_inputs(text: &str) -> Vec<String> {
    let mut words = Vec::new();
    let mut word = String::new();
    let mut seen_target = false;
    let mut chars = text.chars().peekable();
    let end_word = |word: &mut String, words: &mut Vec<String>, seen_target: &mut bool| {
        if word.is_empty() {
            return;
        }
        if !*seen_target {
            if word.ends_with(':') {
                *seen_target = true;
            }
            word.clear();
        } else if word != ":" {
            words.push(std::mem::take(word));
        } else {
            word.clear();
        }
    };
    while let Some(c) = chars.next() {
        match c {
            '\\' => match chars.peek() {
                Some(' ') | Some('#') | Some('\\') => word.push(chars.next().unwrap()),
                Some('\n') => {
                    chars.next();
                    end_word(&mut word, &mut words, &mut seen_target);
                }
                Some('\r') => {
                    chars.next();
                    if chars.peek() == Some(&'\n') {
                        chars.next();
                    }
                    end_word(&mut word, &mut words, &mut seen_target);
                }
                _ => word.push('\\'),
            },
            '$' if chars.peek() == Some(&'$') => {
                chars.next();
                word.push('$');
            }
            '\n' => {
                end_word(&mut word, &mut words, &mut seen_target);
                if seen_target {
                    break;
                }
            }
            c if c.is_whitespace() => end_word(&mut word, &mut words, &mut seen_target),
            c => word.push(c),
        }
    }
    end_word(&mut word, &mut words, &mut seen_target);
    words
}

pub fn remove_stale_objects(obj_dir: &Path, keep: &[&PathBuf]) {
    let Ok(entries) = fs::read_dir(obj_dir) else {
        return;
    };
    for e in entries.flatten() {
        let path = e.path();
        let ext = path.extension().and_then(|x| x.to_str());
        if matches!(ext, Some("o" | "d" | "cpp"))
            && !keep.iter().any(|k| path.with_extension("o") == **k)
        {
            let _ = fs::remove_file(&path);
        }
    }
}
