//! Compiles the C++ core with the system C++ compiler into a static archive
//! and links it. Free of crate dependencies, and written plainly, with few
//! generic calls: this file is compiled on every clean build before any C++
//! can start, and what it instantiates is what takes the time.

use std::env;
use std::ffi::{OsStr, OsString};
use std::fs::{self, File, OpenOptions};
use std::io::{ErrorKind, Read, Write};
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command, Stdio};
use std::thread::sleep;
use std::time::Duration;

/// Directories whose `.cpp` files are the core, relative to the manifest;
/// `host/standalone` is a test backing and stays out.
const SOURCE_DIRS: &[&str] = &[
    "host",
    "src/lib",
    "src/parse",
    "src/settings",
    "host/compiler",
];
const ARCHIVE: &str = "ravelin_core";

fn main() {
    // First, before this process opens a file that could take its number.
    let jobserver = Jobserver::from_env();
    let root = PathBuf::from(var("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(var("OUT_DIR"));
    let target = var("TARGET");
    let host = var("HOST");
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let msvc = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default() == "msvc";
    let windows = has_word(
        &env::var("CARGO_CFG_TARGET_FAMILY").unwrap_or_default(),
        "windows",
    );
    let crt_static = has_word(
        &env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default(),
        "crt-static",
    );
    // Asked now, read at the end.
    let rustc = match env::var_os("RUSTC") {
        Some(rustc) => rustc,
        None => OsString::from("rustc"),
    };
    let rustc_version = Command::new(rustc)
        .arg("--version")
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn();

    // Printed only after the compile: cargo shows a failed script's output
    // before its error, so a missing compiler is then the first line.
    let mut directives = vec!["cargo:rerun-if-changed=build.rs".to_string()];
    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let dir = root.join(dir);
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) => fail(&format!("cannot read {}: {}", dir.display(), e)),
        };
        for entry in entries {
            let path = match entry {
                Ok(entry) => entry.path(),
                Err(e) => fail(&format!("cannot read {}: {}", dir.display(), e)),
            };
            if path.extension() == Some(OsStr::new("cpp")) {
                sources.push(path);
            } else if path.extension() == Some(OsStr::new("h")) {
                directives.push(format!("cargo:rerun-if-changed={}", path.display()));
            }
        }
        // New files in a source directory trigger a rebuild too. `host`
        // itself is not watched: cargo scans a directory recursively, and
        // `host/standalone` does not go into the crate.
        if !dir.ends_with("host") {
            directives.push(format!("cargo:rerun-if-changed={}", dir.display()));
        }
    }
    // By insertion: `sort` would be the largest thing compiled here.
    for end in 1..sources.len() {
        let mut at = end;
        while at > 0 && sources[at - 1] > sources[at] {
            sources.swap(at - 1, at);
            at -= 1;
        }
    }
    for source in &sources {
        directives.push(format!("cargo:rerun-if-changed={}", source.display()));
    }

    let (cxx, cxx_from) = match tool_env("CXX", &target, &host, &mut directives) {
        Some((name, value)) => (words(&value, &name), name),
        None => (
            vec![find_compiler(msvc, &target_os)],
            "the default".to_string(),
        ),
    };
    let (ar, ar_from) = match tool_env("AR", &target, &host, &mut directives) {
        Some((name, value)) => (words(&value, &name), name),
        None => (
            vec![if msvc { "lib.exe" } else { "ar" }.to_string()],
            "the default".to_string(),
        ),
    };
    let stdlib = match tool_env("CXXSTDLIB", &target, &host, &mut directives) {
        Some((_, value)) => value.trim().to_string(),
        None if msvc => String::new(),
        None => match target_os.as_str() {
            "macos" | "ios" | "tvos" | "watchos" | "freebsd" | "openbsd" => "c++".to_string(),
            "android" => "c++_shared".to_string(),
            _ => "stdc++".to_string(),
        },
    };

    // Cargo builds procedural macros at opt-level 0 in every profile unless
    // told otherwise. The core then gets the lowest level that optimises:
    // it compiles as fast as with none, and expands several times faster.
    let opt_level = env::var("OPT_LEVEL").unwrap_or_default();
    let optimised = matches!(opt_level.as_str(), "1" | "2" | "3");
    let debug = !matches!(
        env::var("DEBUG").as_deref(),
        Err(_) | Ok("" | "false" | "0" | "none")
    );
    let mut flags = Vec::new();
    if msvc {
        push_words(&mut flags, "/nologo /std:c++17 /EHsc /W4 /utf-8");
        push_words(&mut flags, if optimised { "/O2" } else { "/O1" });
        push_words(&mut flags, if crt_static { "/MT" } else { "/MD" });
        if debug {
            push_words(&mut flags, "/Z7");
        }
    } else {
        push_words(
            &mut flags,
            "-std=c++17 -Wall -Wextra -ffunction-sections -fdata-sections",
        );
        flags.push(if optimised {
            format!("-O{}", opt_level)
        } else if opt_level == "s" || opt_level == "z" {
            // `-Oz` is missing from older GCC.
            "-Os".to_string()
        } else {
            "-O1".to_string()
        });
        if debug {
            push_words(&mut flags, "-g");
        }
        // Debug info names each source by its path: relative to the
        // package, the same wherever the package is unpacked.
        flags.push(format!("-fdebug-prefix-map={}=.", root.display()));
        if !windows {
            push_words(&mut flags, "-fPIC");
        }
    }
    // The test suite's fault-injection build only.
    if env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some() {
        flags.push(
            if msvc {
                "/DRAVELIN_FAULT_INJECTION"
            } else {
                "-DRAVELIN_FAULT_INJECTION"
            }
            .to_string(),
        );
    }
    // The user's flags come last so that they can override ours.
    if let Some((_, value)) = tool_env("CXXFLAGS", &target, &host, &mut directives) {
        push_words(&mut flags, &value);
    }

    let objects_dir = out_dir.join("ravelin-objects");
    if let Err(e) = fs::create_dir_all(&objects_dir) {
        fail(&format!("cannot create {}: {}", objects_dir.display(), e));
    }
    let mut objects = Vec::new();
    for source in &sources {
        // `src/lib/driver.cpp` becomes `src_lib_driver.o`, unique across directories.
        let mut name = String::new();
        for part in source
            .strip_prefix(&root)
            .unwrap_or(source)
            .with_extension("")
            .iter()
        {
            if !name.is_empty() {
                name.push('_');
            }
            name.push_str(&part.to_string_lossy());
        }
        name.push_str(if msvc { ".obj" } else { ".o" });
        objects.push(objects_dir.join(name));
    }
    let build = Build {
        cxx,
        cxx_from,
        flags,
        msvc,
    };
    let jobs = match number(env::var("NUM_JOBS").unwrap_or_default().as_bytes()) {
        (jobs, digits) if digits > 0 => jobs.max(1),
        _ => 1,
    };
    build.compile_all(&sources, &objects, &objects_dir, jobs, jobserver);

    // `ar` adds to an existing archive; start afresh so that removed sources go.
    let archive = out_dir.join(if msvc {
        format!("{}.lib", ARCHIVE)
    } else {
        format!("lib{}.a", ARCHIVE)
    });
    let _ = fs::remove_file(&archive);
    let mut command = Command::new(&ar[0]);
    command.args(&ar[1..]);
    if msvc {
        let mut out = OsString::from("/OUT:");
        out.push(&archive);
        command.arg("/nologo").arg(out);
    } else {
        command.arg("crs").arg(&archive);
    }
    match command.args(&objects).output() {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!(
            "archiving the C++ core failed:\n{:?}\n{}{}",
            command,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => fail(&format!(
            "cannot run the archiver `{}` (from {}): {}",
            ar[0], ar_from, e
        )),
    }

    for directive in &directives {
        println!("{}", directive);
    }
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={}", ARCHIVE);
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib={}", stdlib);
    }

    // Rust before 1.65 exports every symbol of a proc-macro shared object,
    // the C++ core's and the standard library's included; later versions
    // export only the macro table and the metadata. Older ones get that same
    // list here, where the linker reads version scripts.
    let elf = matches!(
        target_os.as_str(),
        "linux" | "android" | "freebsd" | "netbsd" | "openbsd" | "dragonfly"
    );
    let version = match rustc_version.and_then(Child::wait_with_output) {
        Ok(output) if output.status.success() => output.stdout,
        _ => Vec::new(),
    };
    if elf && rustc_before_1_65(&version) {
        let script = out_dir.join("exports.map");
        let list = "{\n  global:\n    __rustc_proc_macro_decls_*;\n    rust_metadata_*;\n  local:\n    *;\n};\n";
        if let Err(e) = fs::write(&script, list) {
            fail(&format!("cannot write {}: {}", script.display(), e));
        }
        println!(
            "cargo:rustc-link-arg=-Wl,--version-script={}",
            script.display()
        );
    }
}

/// How to compile a source of the core.
struct Build {
    cxx: Vec<String>,
    cxx_from: String,
    flags: Vec<String>,
    msvc: bool,
}

impl Build {
    fn command(&self, source: &Path, object: &Path) -> Command {
        let mut command = Command::new(&self.cxx[0]);
        command.args(&self.cxx[1..]).args(&self.flags);
        if self.msvc {
            let mut out = OsString::from("/Fo");
            out.push(object);
            command.arg("/c").arg(source).arg(out);
        } else {
            command.arg("-c").arg(source).arg("-o").arg(object);
        }
        command
    }

    /// Compiles each source into its object, as many at once as `jobs` and
    /// the jobserver's tokens allow; on any failure, shows each failing
    /// command with its output.
    fn compile_all(
        &self,
        sources: &[PathBuf],
        objects: &[PathBuf],
        logs: &Path,
        jobs: usize,
        mut jobserver: Option<Jobserver>,
    ) {
        let mut next = 0;
        // A child, the index of its source, and the token it holds if any.
        let mut running: Vec<(Child, usize, Option<u8>)> = Vec::new();
        let mut failures = String::new();
        loop {
            while next < sources.len() && running.len() < jobs {
                // This process holds a token; every further compile needs one.
                let mut token = None;
                if !running.is_empty() {
                    if let Some(jobserver) = &mut jobserver {
                        token = jobserver.acquire();
                        if token.is_none() {
                            break;
                        }
                    }
                }
                let log = create(&logs.join(format!("{}.log", next)));
                let log_err = match log.try_clone() {
                    Ok(file) => file,
                    Err(e) => fail(&format!("cannot reopen a log in {}: {}", logs.display(), e)),
                };
                let mut command = self.command(&sources[next], &objects[next]);
                command.stdin(Stdio::null()).stdout(log).stderr(log_err);
                match command.spawn() {
                    Ok(child) => running.push((child, next, token)),
                    Err(e) if e.kind() == ErrorKind::NotFound => fail(&format!(
                        "the C++ compiler `{}` (from {}) was not found",
                        self.cxx[0], self.cxx_from
                    )),
                    Err(e) => {
                        failures +=
                            &format!("{:?}\ncould not run the compiler: {}\n\n", command, e);
                        if let (Some(jobserver), Some(token)) = (&mut jobserver, token) {
                            jobserver.release(token);
                        }
                    }
                }
                next += 1;
            }
            if running.is_empty() {
                break;
            }
            let mut done = None;
            for (at, (child, _, _)) in running.iter_mut().enumerate() {
                match child.try_wait() {
                    Ok(None) => {}
                    Ok(Some(status)) => done = Some((at, status.success())),
                    Err(_) => done = Some((at, false)),
                }
                if done.is_some() {
                    break;
                }
            }
            let (at, success) = match done {
                Some(done) => done,
                None => {
                    sleep(Duration::from_millis(2));
                    continue;
                }
            };
            let (_, index, token) = running.swap_remove(at);
            if let (Some(jobserver), Some(token)) = (&mut jobserver, token) {
                jobserver.release(token);
            }
            let output = fs::read(logs.join(format!("{}.log", index))).unwrap_or_default();
            let output = String::from_utf8_lossy(&output);
            if !success {
                failures += &format!(
                    "{:?}\n{}\n\n",
                    self.command(&sources[index], &objects[index]),
                    output
                );
                continue;
            }
            // The core is meant to compile without a warning; show any.
            // cl.exe names each source it compiles, even with `/nologo`.
            let name = sources[index]
                .file_name()
                .unwrap_or_default()
                .to_string_lossy();
            for line in output.lines() {
                let echoed_name = self.msvc && line.trim() == name;
                if !line.trim().is_empty() && !echoed_name {
                    println!("cargo:warning={}", line);
                }
            }
        }
        if !failures.is_empty() {
            fail(&format!(
                "compiling the C++ core failed:\n\n{}",
                failures.trim_end()
            ));
        }
    }
}

/// The jobserver cargo hands its build scripts, where it can be read without
/// blocking: a pipe or a named pipe, on Linux. Elsewhere `NUM_JOBS` alone
/// bounds the compiles.
struct Jobserver {
    read: File,
    write: File,
}

impl Jobserver {
    #[cfg(target_os = "linux")]
    fn from_env() -> Option<Jobserver> {
        use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
        const O_NONBLOCK: i32 = 0o4000;
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        let mut auth = None;
        for word in flags.split_whitespace() {
            if word.starts_with("--jobserver-auth=") || word.starts_with("--jobserver-fds=") {
                auth = Some(&word[word.find('=')? + 1..]);
            }
        }
        let auth = auth?;
        let (read, write) = match auth.strip_prefix("fifo:") {
            Some(path) => (PathBuf::from(path), PathBuf::from(path)),
            None => {
                let comma = auth.find(',')?;
                let fd = |number: &str| PathBuf::from(format!("/proc/self/fd/{}", number));
                (fd(&auth[..comma]), fd(&auth[comma + 1..]))
            }
        };
        // Opened anew, the pipe gets a description of its own, non-blocking.
        let mut ends = Vec::new();
        for (path, write) in [(read, false), (write, true)] {
            let file = OpenOptions::new()
                .read(!write)
                .write(write)
                .custom_flags(O_NONBLOCK)
                .open(path)
                .ok()?;
            if !file.metadata().ok()?.file_type().is_fifo() {
                return None;
            }
            ends.push(file);
        }
        let write = ends.pop()?;
        Some(Jobserver {
            read: ends.pop()?,
            write,
        })
    }

    #[cfg(not(target_os = "linux"))]
    fn from_env() -> Option<Jobserver> {
        None
    }

    /// A token, if one is free now.
    fn acquire(&mut self) -> Option<u8> {
        let mut token = [0u8];
        match self.read.read(&mut token) {
            Ok(1) => Some(token[0]),
            _ => None,
        }
    }

    fn release(&mut self, token: u8) {
        let _ = self.write.write_all(&[token]);
    }
}

/// The first of `VAR_<target>`, `VAR_<target_with_underscores>`,
/// `HOST_VAR` or `TARGET_VAR`, and `VAR` that is set, with its name. Adds
/// a `rerun-if-env-changed` directive for each name it looks at.
fn tool_env(
    var: &str,
    target: &str,
    host: &str,
    directives: &mut Vec<String>,
) -> Option<(String, String)> {
    let mut underscored = String::new();
    for c in target.chars() {
        underscored.push(if c == '-' { '_' } else { c });
    }
    let kind = if target == host { "HOST" } else { "TARGET" };
    let names = [
        format!("{}_{}", var, target),
        format!("{}_{}", var, underscored),
        format!("{}_{}", kind, var),
        var.to_string(),
    ];
    let mut found = None;
    for name in names {
        directives.push(format!("cargo:rerun-if-env-changed={}", name));
        if found.is_none() {
            if let Ok(value) = env::var(&name) {
                found = Some((name, value));
            }
        }
    }
    found
}

/// A tool given as a command line, such as `ccache g++`.
fn words(value: &str, from: &str) -> Vec<String> {
    let mut words = Vec::new();
    push_words(&mut words, value);
    if words.is_empty() {
        fail(&format!("{} is set but empty", from));
    }
    words
}

fn push_words(list: &mut Vec<String>, words: &str) {
    for word in words.split_whitespace() {
        list.push(word.to_string());
    }
}

fn has_word(list: &str, word: &str) -> bool {
    list.split(',').any(|item| item == word)
}

fn find_compiler(msvc: bool, target_os: &str) -> String {
    let candidates: &[&str] = if msvc {
        &["cl.exe"]
    } else if matches!(target_os, "macos" | "ios" | "freebsd" | "openbsd") {
        &["c++", "clang++"]
    } else {
        &["c++", "g++", "clang++"]
    };
    let mut tried = String::new();
    for candidate in candidates {
        let mut probe = Command::new(candidate);
        if !msvc {
            probe.arg("--version");
        }
        match probe.output() {
            Err(e) if e.kind() == ErrorKind::NotFound => {}
            _ => return candidate.to_string(),
        }
        tried += if tried.is_empty() { "" } else { ", " };
        tried += candidate;
    }
    fail(&format!(
        "no C++ compiler found: tried {}. Install a C++17 compiler or name one in CXX",
        tried
    ))
}

/// Whether `rustc --version` printed a version before 1.65; an unreadable
/// one counts as recent.
fn rustc_before_1_65(version: &[u8]) -> bool {
    // `rustc 1.63.0 (...)`
    match version.strip_prefix(b"rustc 1.") {
        Some(rest) => {
            let (minor, digits) = number(rest);
            digits > 0 && rest.get(digits) == Some(&b'.') && minor < 65
        }
        None => false,
    }
}

/// The number that `text` starts with, and how many digits it has.
fn number(text: &[u8]) -> (usize, usize) {
    let mut value = 0usize;
    let mut digits = 0;
    while digits < text.len() && text[digits].is_ascii_digit() {
        value = value
            .saturating_mul(10)
            .saturating_add((text[digits] - b'0') as usize);
        digits += 1;
    }
    (value, digits)
}

fn create(path: &Path) -> File {
    match File::create(path) {
        Ok(file) => file,
        Err(e) => fail(&format!("cannot create {}: {}", path.display(), e)),
    }
}

fn var(name: &str) -> String {
    match env::var(name) {
        Ok(value) => value,
        Err(_) => fail(&format!("cargo did not set {}", name)),
    }
}

fn fail(message: &str) -> ! {
    eprintln!("error: ravelin: {}", message);
    exit(1);
}
