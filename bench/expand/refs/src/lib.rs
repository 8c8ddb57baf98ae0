//! Reference points for a bridge that does not walk the body tree by tree.
//!
//! Both hand the item back unchanged. `item_text` asks the compiler for the whole item's text
//! in one call; `body_text` reads the trees before the body one at a time (the text of each
//! identifier and literal, as our bridge does) and asks for the body's text in one call.

extern crate proc_macro;

use proc_macro::{Delimiter, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn item_text(_attr: TokenStream, item: TokenStream) -> TokenStream {
    std::hint::black_box(item.to_string().len());
    item
}

#[proc_macro_attribute]
pub fn body_text(_attr: TokenStream, item: TokenStream) -> TokenStream {
    let trees: Vec<TokenTree> = item.clone().into_iter().collect();
    let mut bytes = 0usize;
    for (i, tree) in trees.iter().enumerate() {
        match tree {
            TokenTree::Group(g) if i + 1 == trees.len() && g.delimiter() == Delimiter::Brace => {
                bytes += g.stream().to_string().len();
            }
            TokenTree::Group(g) => visit(g.stream(), &mut bytes),
            TokenTree::Ident(id) => bytes += id.to_string().len(),
            TokenTree::Literal(l) => bytes += l.to_string().len(),
            TokenTree::Punct(p) => bytes += p.as_char() as usize & 1,
        }
    }
    std::hint::black_box(bytes);
    item
}

fn visit(stream: TokenStream, bytes: &mut usize) {
    for tree in stream {
        match tree {
            TokenTree::Group(g) => visit(g.stream(), bytes),
            TokenTree::Ident(i) => *bytes += i.to_string().len(),
            TokenTree::Literal(l) => *bytes += l.to_string().len(),
            TokenTree::Punct(p) => *bytes += p.as_char() as usize & 1,
        }
    }
}
