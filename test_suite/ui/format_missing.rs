// A value recorded through `Debug` or `Display` whose type lacks the trait is one error, at
// the user's token that asked for it, saying how to leave it out.
use quorvel::instrument;

pub struct Conn;
pub struct Cfg;
#[derive(Debug)]
pub struct Failure;

#[instrument]
pub fn work(conn: Conn, n: u32) {
    let _ = (conn, n);
}

#[instrument]
pub fn call(f: impl Fn() -> u32) -> u32 {
    f()
}

#[instrument]
pub fn generic<T>(value: T) -> T {
    value
}

#[instrument(ret)]
pub fn make() -> Conn {
    Conn
}

#[instrument(err)]
pub fn fail() -> Result<u8, Failure> {
    Err(Failure)
}

#[instrument(fields(cfg = %Cfg, again = ?Cfg))]
pub fn configured() {}

fn main() {}
