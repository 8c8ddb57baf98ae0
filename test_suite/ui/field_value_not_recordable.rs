// A field given by value must be a type the runtime records by value; anything else has to go
// through `?` or `field::debug`.
fn main() {
    let items = vec![1, 2];
    let _span = quorvel::span!(quorvel::Level::INFO, "load", items = items);
}
