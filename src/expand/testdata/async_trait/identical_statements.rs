// Two statements equal to the matched one: the first of them is the one replaced.
#[instrument]
fn f() {
    async { work() };
    async { work() };
}
