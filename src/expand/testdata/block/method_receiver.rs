// A method records its receiver as `self`; a custom field may use it.
#[instrument(fields(len = self.items.len()))]
pub fn push(&mut self, item: u32) {
    self.items.push(item);
}
