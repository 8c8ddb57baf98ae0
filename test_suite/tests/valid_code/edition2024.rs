// Probes that only edition 2024 accepts without the attribute, included twice by the
// edition-2024 crate like cases.rs.

/// A temporary of the last expression that borrows a local: in 2024 it drops first.
pub mod tail_borrows {
    use super::instrument;
    use std::cell::RefCell;

    #[instrument]
    pub fn len(n: usize) -> usize {
        let c = RefCell::new(vec![n]);
        c.borrow().len()
    }

    #[instrument(ret)]
    pub fn len_ret(n: usize) -> usize {
        let c = RefCell::new(vec![n]);
        c.borrow().len()
    }

    #[instrument(err)]
    pub fn len_err(n: usize) -> Result<usize, String> {
        let c = RefCell::new(vec![n]);
        Ok(c.borrow().len())
    }

    #[instrument(ret, err)]
    pub async fn len_async(n: usize) -> Result<usize, String> {
        let c = RefCell::new(vec![n]);
        Ok(c.borrow().len())
    }

    pub fn run() -> String {
        format!(
            "{} {} {:?} {:?}",
            len(1),
            len_ret(2),
            len_err(3),
            super::ready(len_async(4))
        )
    }
}

pub fn results_2024() -> Vec<(&'static str, String)> {
    vec![("tail_borrows", tail_borrows::run())]
}
