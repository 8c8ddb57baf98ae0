// Fails to compile with one short message whose text and place do not change between compilers.
fn main() {
    compile_error!("this case is meant to fail");
}
