//! Compiles the C++ core with the system C++ compiler into a static archive
//! and links it. Free of crate dependencies, and kept short: this file is
//! compiled on every clean build before any C++ can start.

use std::env;
use std::fs::{self, File};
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
    let cfg = |name: &str| env::var("CARGO_CFG_TARGET_".to_string() + name).unwrap_or_default();
    let (target_os, features) = (cfg("OS"), cfg("FEATURE"));
    let msvc = cfg("ENV") == "msvc";
    let windows = cfg("FAMILY").split(',').any(|family| family == "windows");

    println!("cargo:rerun-if-changed=build.rs");
    let mut sources = Vec::new();
    for dir in SOURCE_DIRS {
        let dir = root.join(dir);
        let entries = fs::read_dir(&dir)
            .unwrap_or_else(|e| fail(format!("cannot read {}: {}", dir.display(), e)));
        for entry in entries.flatten() {
            let path = entry.path();
            match path.extension().and_then(|ext| ext.to_str()) {
                Some("cpp") => sources.push(path),
                Some("h") => println!("cargo:rerun-if-changed={}", path.display()),
                _ => {}
            }
        }
        // New files in a source directory trigger a rebuild too. `host`
        // itself is not watched: cargo scans a directory recursively, and
        // `host/standalone` does not go into the crate.
        if !dir.ends_with("host") {
            println!("cargo:rerun-if-changed={}", dir.display());
        }
    }
    // Insertion sort: the list is short, and `sort` adds much to compile.
    for end in 1..sources.len() {
        let mut at = end;
        while at > 0 && sources[at - 1] > sources[at] {
            sources.swap(at - 1, at);
            at -= 1;
        }
    }
    for source in &sources {
        println!("cargo:rerun-if-changed={}", source.display());
    }

    let (cxx, cxx_from) = match tool_env("CXX", &target, &host) {
        Some((name, value)) => (words(&value, &name), name),
        None => (
            vec![find_compiler(msvc, &target_os)],
            "the default".to_string(),
        ),
    };
    let (ar, ar_from) = match tool_env("AR", &target, &host) {
        Some((name, value)) => (words(&value, &name), name),
        None => (
            vec![if msvc { "lib.exe" } else { "ar" }.to_string()],
            "the default".to_string(),
        ),
    };
    let user_flags = tool_env("CXXFLAGS", &target, &host)
        .map(|(_, value)| value)
        .unwrap_or_default();
    let stdlib = match tool_env("CXXSTDLIB", &target, &host) {
        Some((_, value)) => value.trim().to_string(),
        None if msvc => String::new(),
        None => match target_os.as_str() {
            "macos" | "ios" | "tvos" | "watchos" | "freebsd" | "openbsd" => "c++".to_string(),
            "android" => "c++_shared".to_string(),
            _ => "stdc++".to_string(),
        },
    };

    // Cargo builds procedural macros at opt-level 0 in every profile unless
    // told otherwise. The core is then compiled at the lowest level that
    // optimises: it compiles as fast as with none, and expands several
    // times faster. An explicit level is kept.
    let opt_level = env::var("OPT_LEVEL").unwrap_or_default();
    let debug = !matches!(
        env::var("DEBUG").as_deref(),
        Err(_) | Ok("" | "false" | "0" | "none")
    );
    let mut flags: Vec<String> = Vec::new();
    if msvc {
        push_words(&mut flags, "/nologo /std:c++17 /EHsc /W4 /utf-8");
        flags.push(
            if matches!(opt_level.as_str(), "1" | "2" | "3") {
                "/O2"
            } else {
                "/O1"
            }
            .to_string(),
        );
        if debug {
            flags.push("/Z7".to_string());
        }
        let crt_static = features.split(',').any(|feature| feature == "crt-static");
        flags.push(if crt_static { "/MT" } else { "/MD" }.to_string());
    } else {
        push_words(
            &mut flags,
            "-std=c++17 -Wall -Wextra -ffunction-sections -fdata-sections",
        );
        flags.push(match opt_level.as_str() {
            "1" | "2" | "3" => format!("-O{}", opt_level),
            // `-Oz` is missing from older GCC.
            "s" | "z" => "-Os".to_string(),
            _ => "-O1".to_string(),
        });
        if debug {
            flags.push("-g".to_string());
        }
        if !windows {
            flags.push("-fPIC".to_string());
        }
    }
    // The user's flags come last so that they can override ours.
    push_words(&mut flags, &user_flags);

    let objects_dir = out_dir.join("ravelin-objects");
    fs::create_dir_all(&objects_dir)
        .unwrap_or_else(|e| fail(format!("cannot create {}: {}", objects_dir.display(), e)));
    let mut commands = Vec::new();
    let mut objects = Vec::new();
    for source in &sources {
        // `src/lib/driver.cpp` becomes `src_lib_driver.o`, unique across directories.
        let relative = source
            .strip_prefix(&root)
            .unwrap_or(source)
            .with_extension("");
        let mut name = String::new();
        for part in relative.iter() {
            if !name.is_empty() {
                name.push('_');
            }
            name.push_str(&part.to_string_lossy());
        }
        name.push_str(if msvc { ".obj" } else { ".o" });
        let object = objects_dir.join(name);
        let mut command = Command::new(&cxx[0]);
        command.args(&cxx[1..]).args(&flags);
        if msvc {
            let mut output = std::ffi::OsString::from("/Fo");
            output.push(&object);
            command.arg("/c").arg(source).arg(output);
        } else {
            command.arg("-c").arg(source).arg("-o").arg(&object);
        }
        commands.push((command, source.clone()));
        objects.push(object);
    }
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(1);
    compile(
        commands,
        &objects_dir,
        jobs,
        jobserver,
        msvc,
        &cxx[0],
        &cxx_from,
    );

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
        let mut output = std::ffi::OsString::from("/OUT:");
        output.push(&archive);
        command.arg("/nologo").arg(output);
    } else {
        command.arg("crs").arg(&archive);
    }
    match command.args(&objects).output() {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(format!(
            "archiving the C++ core failed:\n{:?}\n{}{}",
            command,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => fail(format!(
            "cannot run the archiver `{}` (from {}): {}",
            ar[0], ar_from, e
        )),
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
    if elf && rustc_before_1_65() {
        let script = out_dir.join("exports.map");
        let list = "{\n  global:\n    __rustc_proc_macro_decls_*;\n    rust_metadata_*;\n  local:\n    *;\n};\n";
        fs::write(&script, list)
            .unwrap_or_else(|e| fail(format!("cannot write {}: {}", script.display(), e)));
        println!(
            "cargo:rustc-link-arg=-Wl,--version-script={}",
            script.display()
        );
    }
}

/// Runs the compiles, as many at once as `jobs` and the jobserver's tokens
/// allow; on any failure, shows each failing command with its output.
fn compile(
    commands: Vec<(Command, PathBuf)>,
    logs: &Path,
    jobs: usize,
    mut jobserver: Option<Jobserver>,
    msvc: bool,
    cxx: &str,
    cxx_from: &str,
) {
    let mut pending = commands.into_iter().enumerate();
    let mut running: Vec<(Child, Command, PathBuf, PathBuf)> = Vec::new();
    let mut tokens = Vec::new();
    let mut failures = String::new();
    loop {
        // This process holds one token; every further compile needs its own.
        while running.len() < jobs.max(1) && pending.len() > 0 {
            if !running.is_empty() {
                match jobserver.as_mut().and_then(Jobserver::acquire) {
                    Some(token) => tokens.push(token),
                    None if jobserver.is_some() => break,
                    None => {}
                }
            }
            let (index, (mut command, source)) = pending.next().unwrap();
            let log_path = logs.join(format!("{}.log", index));
            let log = File::create(&log_path)
                .unwrap_or_else(|e| fail(format!("cannot create {}: {}", log_path.display(), e)));
            let log_err = log
                .try_clone()
                .unwrap_or_else(|e| fail(format!("cannot reopen {}: {}", log_path.display(), e)));
            command.stdin(Stdio::null()).stdout(log).stderr(log_err);
            match command.spawn() {
                Ok(child) => running.push((child, command, source, log_path)),
                Err(e) if e.kind() == ErrorKind::NotFound => fail(format!(
                    "the C++ compiler `{}` (from {}) was not found",
                    cxx, cxx_from
                )),
                Err(e) => {
                    failures += &format!("{:?}\ncould not run the compiler: {}\n\n", command, e)
                }
            }
        }
        if running.is_empty() {
            break;
        }
        let mut finished = None;
        for (index, (child, _, _, _)) in running.iter_mut().enumerate() {
            match child.try_wait() {
                Ok(Some(status)) => finished = Some((index, status.success())),
                Ok(None) => continue,
                Err(_) => finished = Some((index, false)),
            }
            break;
        }
        let (index, success) = match finished {
            Some(finished) => finished,
            None => {
                sleep(Duration::from_millis(2));
                continue;
            }
        };
        let (_, command, source, log_path) = running.swap_remove(index);
        if let (Some(jobserver), Some(token)) = (jobserver.as_mut(), tokens.pop()) {
            jobserver.release(token);
        }
        let output = fs::read(&log_path).unwrap_or_default();
        let output = String::from_utf8_lossy(&output);
        if !success {
            failures += &format!("{:?}\n{}\n\n", command, output);
            continue;
        }
        // The core is meant to compile without a warning; show any. cl.exe
        // names each source it compiles, even with `/nologo`.
        for line in output.lines() {
            let banner = msvc
                && source
                    .file_name()
                    .map_or(false, |name| line.trim() == name.to_string_lossy());
            if !line.trim().is_empty() && !banner {
                println!("cargo:warning={}", line);
            }
        }
    }
    if !failures.is_empty() {
        fail(format!(
            "compiling the C++ core failed:\n\n{}",
            failures.trim_end()
        ));
    }
}

/// The jobserver cargo hands its build scripts, where it can be read without
/// blocking: a pipe or a named pipe, on Linux.
struct Jobserver {
    read: File,
    write: File,
}

impl Jobserver {
    #[cfg(target_os = "linux")]
    fn from_env() -> Option<Jobserver> {
        use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        let auth = flags.split_whitespace().rev().find_map(|word| {
            word.strip_prefix("--jobserver-auth=")
                .or_else(|| word.strip_prefix("--jobserver-fds="))
        })?;
        let (read, write) = match auth.strip_prefix("fifo:") {
            Some(path) => (path.to_string(), path.to_string()),
            None => {
                let (read, write) = auth.split_once(',')?;
                (
                    format!("/proc/self/fd/{}", read),
                    format!("/proc/self/fd/{}", write),
                )
            }
        };
        // Opening the pipe anew gives a description of its own, non-blocking.
        const O_NONBLOCK: i32 = 0o4000;
        let open = |path: &str, write: bool| {
            let file = fs::OpenOptions::new()
                .read(!write)
                .write(write)
                .custom_flags(O_NONBLOCK)
                .open(path)
                .ok()?;
            file.metadata().ok()?.file_type().is_fifo().then(|| file)
        };
        Some(Jobserver {
            read: open(&read, false)?,
            write: open(&write, true)?,
        })
    }

    #[cfg(not(target_os = "linux"))]
    fn from_env() -> Option<Jobserver> {
        None
    }

    /// A token if one is free now.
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
/// `HOST_VAR` or `TARGET_VAR`, and `VAR` that is set, with its name.
fn tool_env(var: &str, target: &str, host: &str) -> Option<(String, String)> {
    let kind = if target == host { "HOST" } else { "TARGET" };
    let names = [
        format!("{}_{}", var, target),
        format!("{}_{}", var, target.replace('-', "_")),
        format!("{}_{}", kind, var),
        var.to_string(),
    ];
    for name in &names {
        println!("cargo:rerun-if-env-changed={}", name);
    }
    names
        .into_iter()
        .find_map(|name| env::var(&name).ok().map(|value| (name, value)))
}

/// A tool given as a command line, such as `ccache g++`.
fn words(value: &str, from: &str) -> Vec<String> {
    let mut words = Vec::new();
    push_words(&mut words, value);
    if words.is_empty() {
        fail(format!("{} is set but empty", from));
    }
    words
}

fn find_compiler(msvc: bool, target_os: &str) -> String {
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
            Err(e) if e.kind() == ErrorKind::NotFound => continue,
            _ => return candidate.to_string(),
        }
    }
    let mut tried = String::new();
    for candidate in candidates {
        tried += if tried.is_empty() { "" } else { ", " };
        tried += candidate;
    }
    fail(format!(
        "no C++ compiler found: tried {}. Install a C++17 compiler or name one in CXX",
        tried
    ))
}

/// Whether the compiling rustc predates 1.65; an unreadable version counts as recent.
fn rustc_before_1_65() -> bool {
    let rustc = env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let output = match Command::new(rustc).arg("--version").output() {
        Ok(output) if output.status.success() => output,
        _ => return false,
    };
    // `rustc 1.63.0 (...)`
    let version = String::from_utf8_lossy(&output.stdout);
    let mut numbers = version.split_whitespace().nth(1).unwrap_or("").split('.');
    match (
        numbers.next().map(str::parse::<usize>),
        numbers.next().map(str::parse::<usize>),
    ) {
        (Some(Ok(major)), Some(Ok(minor))) => major == 1 && minor < 65,
        _ => false,
    }
}

fn push_words(list: &mut Vec<String>, words: &str) {
    for word in words.split_whitespace() {
        list.push(word.to_string());
    }
}

fn var(name: &str) -> String {
    env::var(name).unwrap_or_else(|_| fail(format!("cargo did not set {}", name)))
}

fn fail(message: String) -> ! {
    eprintln!("error: ravelin: {}", message);
    exit(1);
}
