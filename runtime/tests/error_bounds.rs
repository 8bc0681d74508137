//! Where an `Error` goes, in every feature set: this file compiles only
//! while `Error` has each bound that syn's error has.

fn takes<T: Clone + Send + Sync + std::error::Error + 'static>() {}

#[test]
fn an_error_goes_where_syn_s_error_goes() {
    takes::<ravelin2::Error>();
    let boxed: fn(ravelin2::Error) -> Box<dyn std::error::Error + Send + Sync> =
        |error| Box::new(error);
    let _ = boxed;
}
