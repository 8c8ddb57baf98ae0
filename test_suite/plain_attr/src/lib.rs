//! `#[instrument(...)]` that hands the item back untouched, so that the same probe program
//! can be built and run with and without the real attribute and the results compared.

use proc_macro::TokenStream;

/// Ignores its arguments and returns the item as written.
#[proc_macro_attribute]
pub fn instrument(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
