// The generated call's own tokens get mixed-site hygiene where rustc has it.
fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rustc-check-cfg=cfg(peer_mixed_site)");
    if version_check::is_min_version("1.45.0").unwrap_or(false) {
        println!("cargo:rustc-cfg=peer_mixed_site");
    }
}
