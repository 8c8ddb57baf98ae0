// A refused expansion reports its one error and leaves the item as written, uninstrumented:
// the code that uses the function, the struct or the trait method still compiles.
use quorvel::instrument;

#[instrument(level = "loud")]
fn work(n: u32) -> u32 {
    n
}

#[instrument]
struct Thing;

trait Svc {
    #[instrument]
    fn serve(&self) -> u32;
}

impl Svc for Thing {
    fn serve(&self) -> u32 {
        work(1)
    }
}

#[instrument]
const fn answer() -> u8 {
    42
}

fn main() {
    let _ = Thing.serve() + u32::from(answer());
}
