//! Reading the make-style depfiles the compiler writes (`-MMD`): the files an object was built
//! from, which become the build script's `rerun-if-changed` list.

/// The prerequisites of the first rule of a make-style depfile: words are separated by
/// unescaped blanks, `\ ` and `\#` stand for the character, `$$` for `$`, and a backslash
/// before a newline continues the line. Other backslashes are literal (Windows paths).
pub fn inputs(text: &str) -> Vec<String> {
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

#[cfg(test)]
mod tests {
    use super::inputs;

    #[test]
    fn reads_the_first_rule() {
        let cases: &[(&str, &[&str])] = &[
            ("a.o: a.cpp a.h\n", &["a.cpp", "a.h"]),
            // continued lines, with the target on a line of its own
            ("a.o: \\\n  a.cpp \\\n  b.h\n", &["a.cpp", "b.h"]),
            ("a.o: a.cpp \\\r\n b.h\r\n", &["a.cpp", "b.h"]),
            // escaped blanks and hashes, and `$$`
            (
                "x.o: my\\ dir/a.cpp c\\#.h d$$.h\n",
                &["my dir/a.cpp", "c#.h", "d$.h"],
            ),
            // a Windows path keeps its backslashes; a drive letter's colon is not the target's
            ("a.o: C:\\src\\a.cpp\n", &["C:\\src\\a.cpp"]),
            // only the first rule: `-MP` adds empty rules for the headers
            ("a.o: a.cpp a.h\n\na.h:\n", &["a.cpp", "a.h"]),
            // the target's colon apart from its name
            ("a.o : a.cpp\n", &["a.cpp"]),
            ("", &[]),
        ];
        for (text, want) in cases {
            assert_eq!(inputs(text), *want, "{text:?}");
        }
    }
}
