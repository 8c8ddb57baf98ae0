//! The user's tokens keep their spans through the attribute, also when the body comes from a
//! `$body:block` fragment of `macro_rules!` (an invisible group around the braces): `line!()`
//! and `column!()` in the body, which read the spans of their own tokens, give the same
//! answers with and without the attribute.

use quorvel::instrument;

type Here = (u32, u32);

// Both functions are made from the very same fragment tokens.
macro_rules! pair {
    ($with:ident, $without:ident, $body:block) => {
        #[instrument]
        fn $with() -> Vec<Here> $body
        fn $without() -> Vec<Here> $body
    };
}

pair!(tail_with, tail_without, { vec![(line!(), column!())] });

pair!(stmts_with, stmts_without, {
    let first = (line!(), column!());
    let inner = {
        let deeper = (line!(), column!());
        [deeper]
    };
    let mut all = vec![first, inner[0]];
    all.push((line!(), column!()));
    all
});

// A fragment that the function passes on to another macro_rules! arm.
macro_rules! forward {
    ($with:ident, $without:ident, $body:block) => {
        pair!($with, $without, $body);
    };
}

forward!(forwarded_with, forwarded_without, {
    let x = (line!(), column!());
    vec![x]
});

type Case = (
    &'static str,
    fn() -> Vec<Here>,
    fn() -> Vec<Here>,
    Vec<Here>,
);

#[test]
fn fragment_bodies_keep_the_lines_and_columns_of_their_tokens() {
    // The positions are the fragment's own tokens', never the attribute's.
    let cases: [Case; 3] = [
        ("tail", tail_with, tail_without, vec![(19, 49)]),
        (
            "statements",
            stmts_with,
            stmts_without,
            vec![(22, 27), (24, 32), (28, 24)],
        ),
        (
            "forwarded",
            forwarded_with,
            forwarded_without,
            vec![(40, 23)],
        ),
    ];
    for (name, with, without, expected) in cases {
        assert_eq!(
            without(),
            expected,
            "{name}: the case is written down wrong"
        );
        assert_eq!(with(), expected, "{name}");
    }
}

// A plain body, the positions written down: the same columns as the source.
#[instrument]
fn plain() -> Vec<Here> {
    let a = (line!(), column!());
    let b = (line!(), column!());
    vec![a, b]
}

#[test]
fn plain_bodies_keep_the_lines_and_columns_of_their_tokens() {
    assert_eq!(plain(), vec![(82, 23), (83, 23)]);
}
