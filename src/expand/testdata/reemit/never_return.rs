// `!` is stable only as a return type: the hint infers it (`_`) instead of naming it.
#[instrument]
fn stop(code: i32) -> ! {
    std::process::exit(code)
}
