// async fn and closures, async fn in traits, `use<..>` capture bounds, impl Trait arguments.
trait Service {
    async fn call(&self, req: u8) -> u8;
    fn ready(&self) -> impl Iterator<Item = u8> + use<'_, Self>;
    async fn with_default(&mut self) -> u8 {
        self.call(1).await
    }
}

async fn run<S: Service>(s: &S) -> u8 {
    let f = async |x: u8| x + 1;
    let g = async move || s.call(2).await;
    let h = move |a, b: u8| -> u8 { a + b };
    let _ = async {}.await;
    let _ = async move { 1 }.await;
    f(1).await + g().await + h(1, 2)
}

fn captures<'a, T>(x: &'a T) -> impl Sized + use<'a, T> {
    x
}

fn arg_position(it: impl IntoIterator<Item = impl AsRef<str>>, f: &dyn Fn(&str) -> bool) -> usize {
    it.into_iter().filter(|s| f(s.as_ref())).count()
}

pub(crate) async unsafe fn qualified() {}
