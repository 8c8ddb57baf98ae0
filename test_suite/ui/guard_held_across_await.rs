// A span is exited on the thread that entered it, so the guard of `enter()` cannot be held
// across an `.await` in a future that must be `Send`; `Instrument` is the way.
fn assert_send<T: Send>(_: T) {}

async fn step() {}

fn main() {
    assert_send(async {
        let span = quorvel::span!(quorvel::Level::INFO, "work");
        let _entered = span.enter();
        step().await;
    });
}
