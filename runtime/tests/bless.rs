//! trybuild's `TRYBUILD=overwrite` writes each fixture's `.stderr`. A test
//! binary of its own: the variable holds for the whole process.

#![cfg(feature = "span-locations")]

use proc_macro2::TokenStream;
use ravelin2::{test, OutputPosition};

fn first_is_wrong(input: TokenStream) -> TokenStream {
    ravelin2::set_output_position(OutputPosition::Items);
    let first = input.into_iter().next().expect("a token");
    ravelin2::error!(&first, "`{}` is wrong", first; help = "remove it").emit();
    TokenStream::new()
}

#[test]
fn overwrite_writes_what_the_check_then_accepts() {
    let directory = std::env::temp_dir().join(format!("ravelin2-bless-{}", std::process::id()));
    std::fs::create_dir_all(&directory).unwrap();
    let fixture = directory.join("f.rs");
    std::fs::write(&fixture, "m!(x);\n").unwrap();
    let path = fixture.display().to_string();
    let stderr = directory.join("f.stderr");
    std::fs::write(&stderr, "error: stale\n").unwrap();

    std::env::set_var("TRYBUILD", "overwrite");
    test::check_function_like(&path, "m", first_is_wrong);
    let written = std::fs::read_to_string(&stderr).unwrap();
    let expected = if cfg!(feature = "nightly") {
        "error: `x` is wrong\n --> PATH:1:4\n  |\n1 | m!(x);\n  |    ^\n  |\n  = help: remove it\n"
    } else {
        "error: `x` is wrong\n\n         = help: remove it\n --> PATH:1:4\n  |\n1 | m!(x);\n  |    ^\n"
    };
    assert_eq!(written, expected.replace("PATH", &path));

    // A `.stderr` with the consumer's own errors is trybuild's to write.
    let consumer = format!(
        "{}\nerror[E0425]: cannot find value `y`\n --> {}:2:1\n",
        written, path
    );
    std::fs::write(&stderr, &consumer).unwrap();
    std::fs::write(&fixture, "m!(z);\n").unwrap();
    let refused =
        std::panic::catch_unwind(|| test::check_function_like(&path, "m", first_is_wrong));
    assert!(refused.is_err());
    assert_eq!(std::fs::read_to_string(&stderr).unwrap(), consumer);

    std::env::remove_var("TRYBUILD");
    std::fs::write(&fixture, "m!(x);\n").unwrap();
    std::fs::write(&stderr, &written).unwrap();
    test::check_function_like(&path, "m", first_is_wrong);
    std::fs::remove_dir_all(&directory).unwrap();
}
