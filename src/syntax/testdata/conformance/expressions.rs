// A spread of expressions and statements in their usual shapes.
use std::collections::HashMap;

fn exprs(v: &mut Vec<u32>, m: &HashMap<String, u32>) -> Result<u32, String> {
    let x = v.iter().map(|&x| x * 2).filter(|x| *x > 3).sum::<u32>();
    let y = match m.get("a") {
        Some(&n) if n > 1 => n,
        Some(n @ 0..=1) => *n,
        None | Some(_) => return Err(format!("missing {}", "a")),
    };
    let z = if x > y { x - y } else { y - x } as u64;
    let mut t = (1, 2.5, 'c', "s", b'b', [0u8; 4], ());
    t.0 += 1;
    t.5[1..].copy_from_slice(&[1, 2, 3]);
    let s = Point { x: 1, ..Default::default() };
    let Point { x: px, y: _ } = s;
    let r = &mut *v;
    r.push(px as u32);
    let closure = |a: u32| -> Result<u32, String> { Ok(a.checked_add(1).ok_or("overflow")?) };
    let _ = closure(1)?;
    let _ = (0..10).step_by(2).rev().collect::<Vec<_>>();
    let _ = ..;
    let _ = ..=5;
    let _ = -(z as i64) << 2 >> 1;
    let _ = !true || false && x != y;
    for (i, item) in v.iter().enumerate().take(3) {
        println!("{i}: {item:?}");
    }
    unsafe {
        std::ptr::read(&x as *const u32);
    }
    {
        1
    } - 1;
    Ok(x + y + z as u32 + t.0)
}

#[derive(Default)]
struct Point {
    x: i32,
    y: i32,
}
