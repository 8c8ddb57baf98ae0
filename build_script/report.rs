//! Failure output: the closing error line, and compiler diagnostics each shown once.

use std::path::PathBuf;
use std::process::exit;

pub fn fail(message: &str) -> ! {
    eprintln!("error: quorvel-macros: {message}");
    exit(1);
}

/// Prints each distinct diagnostic once: a header error seen from several files, or a flag
/// refused by every compile, appears a single time with the file that first showed it.
pub fn report(failures: &[(PathBuf, String)]) {
    let mut seen: Vec<String> = Vec::new();
    for (file, output) in failures {
        eprintln!("---- {}", file.display());
        // `pending` is the "In file included from" context of the next diagnostic.
        let (mut pending, mut context, mut block) = (Vec::new(), Vec::new(), Vec::<&str>::new());
        let mut flush = |context: &mut Vec<&str>, block: &mut Vec<&str>| {
            let text = block.join("\n");
            if !block.is_empty() && !seen.contains(&text) {
                seen.push(text);
                for line in context.iter().chain(block.iter()) {
                    eprintln!("{line}");
                }
            }
            context.clear();
            block.clear();
        };
        for line in output.lines() {
            let is_context = line.starts_with("In file included from")
                || line.starts_with("                 from ")
                || (line.contains(": In ") && line.ends_with(':'));
            let starts_diagnostic =
                !line.starts_with(' ') && (line.contains("error:") || line.contains("warning:"));
            if is_context {
                flush(&mut context, &mut block);
                pending.push(line);
            } else if starts_diagnostic {
                flush(&mut context, &mut block);
                context = std::mem::take(&mut pending);
                block.push(line);
            } else if line != "compilation terminated." && !line.ends_with("generated.") {
                block.push(line);
            }
        }
        flush(&mut context, &mut block);
    }
}
