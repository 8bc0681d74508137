//! Compiles the C++ core with the system C++ compiler into a static archive
//! and links it. Deliberately free of crate dependencies: the crate builds
//! offline with nothing but rustc, cargo and a C++17 compiler.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output};
use std::sync::Mutex;
use std::thread;

/// Sources of the core, relative to the manifest: single files and
/// directories whose `.cpp` files are all compiled. `host/standalone` is a
/// test backing and stays out.
const SOURCE_FILES: &[&str] = &["host/token_stream.cpp"];
const SOURCE_DIRS: &[&str] = &["src/lib", "src/parse", "src/settings", "host/compiler"];
/// Directories whose headers the sources include.
const HEADER_DIRS: &[&str] = &[
    "host",
    "src/lib",
    "src/parse",
    "src/settings",
    "host/compiler",
];

const ARCHIVE: &str = "ravelin_core";

fn main() {
    let build = Build::from_env();
    let root = PathBuf::from(required_env("CARGO_MANIFEST_DIR"));

    let sources = collect(&root, SOURCE_FILES, SOURCE_DIRS, "cpp");

    let objects_dir = build.out_dir.join("ravelin-objects");
    fs::create_dir_all(&objects_dir).unwrap_or_else(|error| {
        fail(&format!(
            "cannot create {}: {}",
            objects_dir.display(),
            error
        ))
    });
    let jobs: Vec<(PathBuf, PathBuf)> = sources
        .iter()
        .map(|source| {
            (
                source.clone(),
                objects_dir.join(object_name(&root, source, &build)),
            )
        })
        .collect();
    compile_all(&build, &jobs);

    let objects: Vec<PathBuf> = jobs.into_iter().map(|(_, object)| object).collect();
    archive(&build, &objects);

    // The rerun directives come only now: cargo shows a failed script's
    // output before its error, so a missing compiler is then the first line.
    for name in &build.watched_env {
        println!("cargo:rerun-if-env-changed={}", name);
    }
    println!("cargo:rerun-if-changed=build.rs");
    for header in collect(&root, &[], HEADER_DIRS, "h") {
        println!("cargo:rerun-if-changed={}", header.display());
    }
    for source in &sources {
        println!("cargo:rerun-if-changed={}", source.display());
    }
    // New files in a source directory also trigger a rebuild. `host` itself
    // is not watched: cargo scans a directory recursively, and
    // `host/standalone` does not go into the crate.
    for dir in SOURCE_DIRS {
        println!("cargo:rerun-if-changed={}", root.join(dir).display());
    }

    println!("cargo:rustc-link-search=native={}", build.out_dir.display());
    println!("cargo:rustc-link-lib=static={}", ARCHIVE);
    if let Some(stdlib) = &build.cxx_stdlib {
        println!("cargo:rustc-link-lib={}", stdlib);
    }
    limit_exports(&build);
}

/// Rust before 1.65 exports every symbol of a proc-macro shared object, the
/// C++ core's and the standard library's included; later versions export
/// only the macro table and the metadata. Older ones get that same list here.
fn limit_exports(build: &Build) {
    if !build.elf || !rustc_exports_everything() {
        return;
    }
    let script = build.out_dir.join("exports.map");
    let list = "{\n  global:\n    __rustc_proc_macro_decls_*;\n    rust_metadata_*;\n  local:\n    *;\n};\n";
    fs::write(&script, list)
        .unwrap_or_else(|error| fail(&format!("cannot write {}: {}", script.display(), error)));
    println!(
        "cargo:rustc-link-arg=-Wl,--version-script={}",
        script.display()
    );
}

/// Whether the compiling rustc predates 1.65; an unreadable version counts
/// as recent.
fn rustc_exports_everything() -> bool {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let output = match Command::new(rustc).arg("--version").output() {
        Ok(output) if output.status.success() => output,
        _ => return false,
    };
    // `rustc 1.63.0 (...)`
    let version = String::from_utf8_lossy(&output.stdout);
    let mut numbers = version
        .split_whitespace()
        .nth(1)
        .unwrap_or("")
        .split('.')
        .map(|part| part.parse::<u32>().ok());
    match (numbers.next().flatten(), numbers.next().flatten()) {
        (Some(major), Some(minor)) => major == 1 && minor < 65,
        _ => false,
    }
}

/// How to compile and archive for this target, read from cargo and from
/// the customary compiler variables.
struct Build {
    out_dir: PathBuf,
    msvc: bool,
    cxx: Vec<String>,
    cxx_from: String,
    cxx_flags: Vec<String>,
    ar: Vec<String>,
    ar_from: String,
    cxx_stdlib: Option<String>,
    opt_level: String,
    debug: bool,
    pic: bool,
    /// Links with a GNU-style linker that reads version scripts.
    elf: bool,
    crt_static: bool,
    jobs: usize,
    /// The variables read, for `rerun-if-env-changed`.
    watched_env: Vec<String>,
}

impl Build {
    fn from_env() -> Build {
        let target = required_env("TARGET");
        let host = required_env("HOST");
        let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let target_env = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default();
        let target_family = env::var("CARGO_CFG_TARGET_FAMILY").unwrap_or_default();
        let target_features = env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
        let msvc = target_env == "msvc";
        let windows = target_family.split(',').any(|family| family == "windows");
        let mut watched_env = Vec::new();

        let (cxx, cxx_from) = match tool_env("CXX", &target, &host, &mut watched_env) {
            Some((name, value)) => (split_command(&value, &name), name),
            None => (find_compiler(msvc, &target_os), "the default".to_string()),
        };
        let cxx_flags = tool_env("CXXFLAGS", &target, &host, &mut watched_env)
            .map(|(_, value)| value.split_whitespace().map(str::to_string).collect())
            .unwrap_or_default();
        let (ar, ar_from) = match tool_env("AR", &target, &host, &mut watched_env) {
            Some((name, value)) => (split_command(&value, &name), name),
            None => (
                vec![if msvc { "lib.exe" } else { "ar" }.to_string()],
                "the default".to_string(),
            ),
        };
        let cxx_stdlib = match tool_env("CXXSTDLIB", &target, &host, &mut watched_env) {
            Some((_, value)) if value.trim().is_empty() => None,
            Some((_, value)) => Some(value.trim().to_string()),
            None => default_stdlib(msvc, &target_os),
        };

        let jobs = env::var("NUM_JOBS")
            .ok()
            .and_then(|jobs| jobs.parse().ok())
            .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
            .unwrap_or(1)
            .max(1);

        Build {
            out_dir: PathBuf::from(required_env("OUT_DIR")),
            msvc,
            cxx,
            cxx_from,
            cxx_flags,
            ar,
            ar_from,
            cxx_stdlib,
            opt_level: env::var("OPT_LEVEL").unwrap_or_else(|_| "0".to_string()),
            debug: wants_debug_info(),
            pic: !windows,
            elf: matches!(
                target_os.as_str(),
                "linux" | "android" | "freebsd" | "netbsd" | "openbsd" | "dragonfly"
            ),
            crt_static: target_features
                .split(',')
                .any(|feature| feature == "crt-static"),
            jobs,
            watched_env,
        }
    }

    /// The full command that compiles `source` into `object`.
    fn compile_command(&self, source: &Path, object: &Path) -> Command {
        let mut command = Command::new(&self.cxx[0]);
        command.args(&self.cxx[1..]);
        if self.msvc {
            command.args(["/nologo", "/std:c++17", "/EHsc", "/W4", "/utf-8"]);
            command.arg(match self.opt_level.as_str() {
                "0" => "/Od",
                "s" | "z" => "/O1",
                _ => "/O2",
            });
            if self.debug {
                command.arg("/Z7");
            }
            command.arg(if self.crt_static { "/MT" } else { "/MD" });
        } else {
            command.args([
                "-std=c++17",
                "-Wall",
                "-Wextra",
                "-ffunction-sections",
                "-fdata-sections",
            ]);
            command.arg(match self.opt_level.as_str() {
                // `-Oz` is missing from older GCC.
                "s" | "z" => "-Os".to_string(),
                level => format!("-O{}", level),
            });
            if self.debug {
                command.arg("-g");
            }
            // Debug info names each source by its path: relative to the
            // package, the same wherever the package is unpacked.
            if let Ok(root) = env::var("CARGO_MANIFEST_DIR") {
                command.arg(format!("-fdebug-prefix-map={}=.", root));
            }
            if self.pic {
                command.arg("-fPIC");
            }
        }
        if env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some() {
            command.arg("-DRAVELIN_FAULT_INJECTION");
        }
        // The user's flags come last so that they can override ours.
        command.args(&self.cxx_flags);
        if self.msvc {
            let mut output = OsString::from("/Fo");
            output.push(object);
            command.arg("/c").arg(source).arg(output);
        } else {
            command.arg("-c").arg(source).arg("-o").arg(object);
        }
        command
    }
}

/// The first of `VAR_<target>`, `VAR_<target_with_underscores>`,
/// `HOST_VAR` or `TARGET_VAR`, and `VAR` that is set, with its name. Adds
/// the names it looks at to `watched`.
fn tool_env(
    var: &str,
    target: &str,
    host: &str,
    watched: &mut Vec<String>,
) -> Option<(String, String)> {
    let kind = if target == host { "HOST" } else { "TARGET" };
    let names = [
        format!("{}_{}", var, target),
        format!("{}_{}", var, target.replace('-', "_")),
        format!("{}_{}", kind, var),
        var.to_string(),
    ];
    watched.extend(names.iter().cloned());
    names
        .iter()
        .find_map(|name| env::var(name).ok().map(|value| (name.clone(), value)))
}

/// A tool given as a command line, such as `ccache g++`.
fn split_command(value: &str, from: &str) -> Vec<String> {
    let words: Vec<String> = value.split_whitespace().map(str::to_string).collect();
    if words.is_empty() {
        fail(&format!("{} is set but empty", from));
    }
    words
}

fn find_compiler(msvc: bool, target_os: &str) -> Vec<String> {
    let candidates: &[&str] = if msvc {
        &["cl.exe"]
    } else if matches!(target_os, "macos" | "ios" | "freebsd" | "openbsd") {
        &["c++", "clang++"]
    } else {
        &["c++", "g++", "clang++"]
    };
    for candidate in candidates {
        let mut probe = Command::new(candidate);
        if !msvc {
            probe.arg("--version");
        }
        match probe.output() {
            Err(error) if error.kind() == ErrorKind::NotFound => continue,
            _ => return vec![candidate.to_string()],
        }
    }
    fail(&format!(
        "no C++ compiler found: tried {}. Install a C++17 compiler or name one in CXX",
        candidates.join(", ")
    ));
}

/// Cargo sets `DEBUG` to `true` or `false`; other spellings of "none" are
/// accepted in case that changes.
fn wants_debug_info() -> bool {
    match env::var("DEBUG") {
        Ok(debug) => !matches!(debug.as_str(), "" | "false" | "0" | "none"),
        Err(_) => false,
    }
}

fn default_stdlib(msvc: bool, target_os: &str) -> Option<String> {
    if msvc {
        return None;
    }
    Some(
        match target_os {
            "macos" | "ios" | "tvos" | "watchos" | "freebsd" | "openbsd" => "c++",
            "android" => "c++_shared",
            _ => "stdc++",
        }
        .to_string(),
    )
}

/// Files with extension `extension` in each of `dirs`, plus `files`, sorted.
fn collect(root: &Path, files: &[&str], dirs: &[&str], extension: &str) -> Vec<PathBuf> {
    let mut found: Vec<PathBuf> = files.iter().map(|file| root.join(file)).collect();
    for dir in dirs {
        let dir = root.join(dir);
        let entries = fs::read_dir(&dir)
            .unwrap_or_else(|error| fail(&format!("cannot read {}: {}", dir.display(), error)));
        for entry in entries {
            let path = entry
                .unwrap_or_else(|error| fail(&format!("cannot read {}: {}", dir.display(), error)))
                .path();
            if path.is_file() && path.extension().map_or(false, |ext| ext == extension) {
                found.push(path);
            }
        }
    }
    found.sort();
    found.dedup();
    found
}

/// `src/lib/driver.cpp` becomes `src_lib_driver.o`, unique across directories.
fn object_name(root: &Path, source: &Path, build: &Build) -> String {
    let relative = source
        .strip_prefix(root)
        .unwrap_or(source)
        .with_extension("");
    let stem: Vec<String> = relative
        .components()
        .map(|part| part.as_os_str().to_string_lossy().into_owned())
        .collect();
    format!(
        "{}.{}",
        stem.join("_"),
        if build.msvc { "obj" } else { "o" }
    )
}

/// Compiles every job on `build.jobs` threads; on any failure, shows each
/// failing command with the compiler's output and stops the build.
fn compile_all(build: &Build, jobs: &[(PathBuf, PathBuf)]) {
    let queue = Mutex::new(jobs.to_vec());
    let results = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..build.jobs.min(jobs.len()) {
            scope.spawn(|| loop {
                let job = queue.lock().unwrap().pop();
                let (source, object) = match job {
                    Some(job) => job,
                    None => break,
                };
                let mut command = build.compile_command(&source, &object);
                let shown = format!("{:?}", command);
                let output = command.output();
                results.lock().unwrap().push((source, shown, output));
            });
        }
    });

    let mut results: Vec<(PathBuf, String, std::io::Result<Output>)> =
        results.into_inner().unwrap();
    results.sort_by(|a, b| a.0.cmp(&b.0));
    let mut failures = Vec::new();
    for (source, shown, output) in results {
        match output {
            Err(error) if error.kind() == ErrorKind::NotFound => fail(&format!(
                "the C++ compiler `{}` (from {}) was not found",
                build.cxx[0], build.cxx_from
            )),
            Err(error) => {
                failures.push(format!("{}\ncould not run the compiler: {}", shown, error))
            }
            Ok(output) if !output.status.success() => failures.push(format!(
                "{}\n{}{}",
                shown,
                String::from_utf8_lossy(&output.stdout),
                String::from_utf8_lossy(&output.stderr)
            )),
            Ok(output) => {
                // The core is meant to compile without a warning; show any.
                for stream in [&output.stdout, &output.stderr] {
                    for line in String::from_utf8_lossy(stream).lines() {
                        let silent =
                            line.trim().is_empty() || (build.msvc && is_msvc_banner(line, &source));
                        if !silent {
                            println!("cargo:warning={}", line);
                        }
                    }
                }
            }
        }
    }
    if !failures.is_empty() {
        fail(&format!(
            "compiling the C++ core failed:\n\n{}",
            failures.join("\n\n")
        ));
    }
}

/// cl.exe names each source it compiles, even with `/nologo`.
fn is_msvc_banner(line: &str, source: &Path) -> bool {
    source
        .file_name()
        .map_or(false, |name| line.trim() == name.to_string_lossy())
}

fn archive(build: &Build, objects: &[PathBuf]) {
    let path = build.out_dir.join(if build.msvc {
        format!("{}.lib", ARCHIVE)
    } else {
        format!("lib{}.a", ARCHIVE)
    });
    // `ar` adds to an existing archive; start afresh so removed sources go.
    if let Err(error) = fs::remove_file(&path) {
        if error.kind() != ErrorKind::NotFound {
            fail(&format!("cannot remove {}: {}", path.display(), error));
        }
    }
    let mut command = Command::new(&build.ar[0]);
    command.args(&build.ar[1..]);
    if build.msvc {
        let mut out = OsString::from("/OUT:");
        out.push(&path);
        command.arg("/nologo").arg(out);
    } else {
        command.arg("crs").arg(&path);
    }
    command.args(objects);
    match command.output() {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!(
            "archiving the C++ core failed:\n{:?}\n{}{}",
            command,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(error) => fail(&format!(
            "cannot run the archiver `{}` (from {}): {}",
            build.ar[0], build.ar_from, error
        )),
    }
}

fn required_env(name: &str) -> String {
    env::var(name).unwrap_or_else(|_| fail(&format!("cargo did not set {}", name)))
}

fn fail(message: &str) -> ! {
    eprintln!("error: ravelin: {}", message);
    process::exit(1);
}
