//! Compiles the C++ core with the system C++ compiler into a static archive
//! and links it. Free of crate dependencies, and written plainly, with few
//! generic calls: this file is compiled on every clean build before any C++
//! can start, and what it instantiates is what takes the time.
//!
//! What that means here, at the opt-level 0 build scripts get: loops index
//! slices instead of running iterators; whitespace, trimming and lines are
//! done by hand on bytes (`space_at`), not with the standard library's text
//! patterns; and commands, children and files are never dropped
//! (`ManuallyDrop`), as their destructors would be the largest code
//! compiled here. The process ends soon after, which closes what they hold.

use std::env;
use std::ffi::{OsStr, OsString};
use std::fmt::{Arguments, Display, Write as _};
use std::fs::{self, File, OpenOptions};
use std::io::{ErrorKind, Read, Write};
use std::mem::ManuallyDrop;
use std::path::{Path, PathBuf};
use std::process::{exit, Child, Command, Stdio};
use std::thread::sleep;
use std::time::Duration;

/// Directories whose `.cpp` files are the core, relative to the manifest,
/// each with the start of its objects' names; `host/standalone` is a test
/// backing and stays out.
const SOURCE_DIRS: &[(&str, &str)] = &[
    ("host", "host_"),
    ("src/lib", "src_lib_"),
    ("src/parse", "src_parse_"),
    ("src/settings", "src_settings_"),
    ("host/compiler", "host_compiler_"),
];
const ARCHIVE: &str = "ravelin_core";
/// How long to wait before looking at the running compiles again.
const POLL: Duration = Duration::from_millis(2);

fn main() {
    // First, before this process opens a file that could take its number.
    let jobserver = Jobserver::from_env();
    let root = PathBuf::from(var("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(var("OUT_DIR"));
    let target = var("TARGET");
    let host = var("HOST");
    let target_os = var_or_empty("CARGO_CFG_TARGET_OS");
    let msvc = var_or_empty("CARGO_CFG_TARGET_ENV") == "msvc";
    let windows = has_word(&var_or_empty("CARGO_CFG_TARGET_FAMILY"), "windows");
    let crt_static = has_word(&var_or_empty("CARGO_CFG_TARGET_FEATURE"), "crt-static");
    // Asked now, read at the end.
    let rustc = match env::var_os("RUSTC") {
        Some(rustc) => rustc,
        None => OsString::from("rustc"),
    };
    let mut rustc = ManuallyDrop::new(Command::new(rustc));
    rustc.arg("--version");
    rustc.stdout(Stdio::piped()).stderr(Stdio::null());
    // `Err(_error)`, not `Err(_)`: the error alone is dropped, not a
    // result that could hold a child.
    let rustc_version = match rustc.spawn() {
        Ok(child) => Some(ManuallyDrop::new(child)),
        Err(_error) => None,
    };

    // Printed only after the compile: cargo shows a failed script's output
    // before its error, so a missing compiler is then the first line.
    let mut directives = String::from("cargo:rerun-if-changed=build.rs\n");
    // Each source, with the name of its object.
    let mut sources: Vec<(PathBuf, String)> = Vec::new();
    let mut d = 0;
    while d < SOURCE_DIRS.len() {
        let (dir, prefix) = SOURCE_DIRS[d];
        d += 1;
        let dir = root.join(dir);
        let mut entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) => fail(format_args!("cannot read {}: {}", dir.display(), e)),
        };
        loop {
            let path = match entries.next() {
                Some(Ok(entry)) => entry.path(),
                Some(Err(e)) => fail(format_args!("cannot read {}: {}", dir.display(), e)),
                None => break,
            };
            let extension = match path.extension() {
                Some(extension) => extension,
                None => OsStr::new(""),
            };
            if extension == "cpp" {
                // `src/lib/driver.cpp` becomes `src_lib_driver.o`, unique across directories.
                let mut object = String::from(prefix);
                if let Some(stem) = path.file_stem() {
                    object.push_str(&stem.to_string_lossy());
                }
                object.push_str(if msvc { ".obj" } else { ".o" });
                sources.push((path, object));
            } else if extension == "h" {
                directive(&mut directives, "rerun-if-changed", &path.display());
            }
        }
        // New files in a source directory trigger a rebuild too. `host`
        // itself is not watched: cargo scans a directory recursively, and
        // `host/standalone` does not go into the crate.
        if !dir.ends_with("host") {
            directive(&mut directives, "rerun-if-changed", &dir.display());
        }
    }
    // By insertion: `sort` would be the largest thing compiled here.
    let mut end = 1;
    while end < sources.len() {
        let mut at = end;
        while at > 0 && sources[at - 1].0 > sources[at].0 {
            sources.swap(at - 1, at);
            at -= 1;
        }
        end += 1;
    }
    let sources: &[(PathBuf, String)] = &sources;
    let mut s = 0;
    while s < sources.len() {
        directive(&mut directives, "rerun-if-changed", &sources[s].0.display());
        s += 1;
    }

    let cxx_env = tool_env("CXX", &target, &host, &mut directives);
    let mut cxx = Vec::new();
    let cxx_from = match &cxx_env {
        Some((name, value)) => {
            words(&mut cxx, value, name);
            name.as_str()
        }
        None => {
            cxx.push(find_compiler(msvc, &target_os));
            "the default"
        }
    };
    let ar_env = tool_env("AR", &target, &host, &mut directives);
    let mut ar = Vec::new();
    let ar_from = match &ar_env {
        Some((name, value)) => {
            words(&mut ar, value, name);
            name.as_str()
        }
        None => {
            ar.push(if msvc { "lib.exe" } else { "ar" });
            "the default"
        }
    };
    let stdlib_env = tool_env("CXXSTDLIB", &target, &host, &mut directives);
    let stdlib = match &stdlib_env {
        Some((_, value)) => trim(value),
        None if msvc => "",
        None => match target_os.as_str() {
            "macos" | "ios" | "tvos" | "watchos" | "freebsd" | "openbsd" => "c++",
            "android" => "c++_shared",
            _ => "stdc++",
        },
    };

    // Cargo builds procedural macros at opt-level 0 in every profile unless
    // told otherwise. The core then gets `-Og`: it compiles about as fast as
    // with no optimisation, faster than `-O1`, and expands as fast as `-O1`,
    // several times faster than unoptimised.
    let opt_level = var_or_empty("OPT_LEVEL");
    let debug = !matches!(var_or_empty("DEBUG").as_str(), "" | "false" | "0" | "none");
    let prefix_map;
    // The compiler's own words come first.
    let mut args = Vec::new();
    let mut a = 1;
    while a < cxx.len() {
        args.push(cxx[a]);
        a += 1;
    }
    if msvc {
        push_words(&mut args, "/nologo /std:c++17 /EHsc /W4 /utf-8");
        args.push(match opt_level.as_str() {
            "1" | "2" | "3" => "/O2",
            _ => "/O1",
        });
        args.push(if crt_static { "/MT" } else { "/MD" });
        if debug {
            args.push("/Z7");
        }
    } else {
        push_words(
            &mut args,
            "-std=c++17 -Wall -Wextra -ffunction-sections -fdata-sections",
        );
        args.push(match opt_level.as_str() {
            "1" => "-O1",
            "2" => "-O2",
            "3" => "-O3",
            // `-Oz` is missing from older GCC.
            "s" | "z" => "-Os",
            _ => "-Og",
        });
        if debug {
            args.push("-g");
        }
        // Debug info names each source by its path: relative to the
        // package, the same wherever the package is unpacked.
        let mut map = String::new();
        let _ = write!(map, "-fdebug-prefix-map={}=.", root.display());
        prefix_map = map;
        args.push(&prefix_map);
        if !windows {
            args.push("-fPIC");
        }
    }
    // The test suite's fault-injection build only.
    if env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some() {
        args.push(if msvc {
            "/DRAVELIN_FAULT_INJECTION"
        } else {
            "-DRAVELIN_FAULT_INJECTION"
        });
    }
    // The user's flags come last so that they can override ours.
    let cxxflags_env = tool_env("CXXFLAGS", &target, &host, &mut directives);
    if let Some((_, value)) = &cxxflags_env {
        push_words(&mut args, value);
    }

    let objects_dir = out_dir.join("ravelin-objects");
    if let Err(e) = fs::create_dir_all(&objects_dir) {
        fail(format_args!(
            "cannot create {}: {}",
            objects_dir.display(),
            e
        ));
    }
    let build = Build {
        cxx: cxx[0],
        cxx_from,
        args: &args,
        msvc,
        objects_dir: &objects_dir,
    };
    let jobs = match number(var_or_empty("NUM_JOBS").as_bytes()) {
        (0, _) => 1,
        (jobs, digits) if digits > 0 => jobs,
        _ => 1,
    };
    build.compile_all(sources, jobs, jobserver);

    // `ar` adds to an existing archive; start afresh so that removed sources go.
    let mut archive = String::new();
    if !msvc {
        archive.push_str("lib");
    }
    archive.push_str(ARCHIVE);
    archive.push_str(if msvc { ".lib" } else { ".a" });
    let archive = out_dir.join(archive.as_str());
    let _ = fs::remove_file(&archive);
    let mut command = ManuallyDrop::new(Command::new(ar[0]));
    let mut a = 1;
    while a < ar.len() {
        command.arg(ar[a]);
        a += 1;
    }
    if msvc {
        let mut out = OsString::from("/OUT:");
        out.push(&archive);
        command.arg("/nologo").arg(out);
    } else {
        command.arg("crs").arg(&archive);
    }
    let mut s = 0;
    while s < sources.len() {
        command.arg(objects_dir.join(sources[s].1.as_str()));
        s += 1;
    }
    match command.output() {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(format_args!(
            "archiving the C++ core failed:\n{:?}\n{}{}",
            *command,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => fail(format_args!(
            "cannot run the archiver `{}` (from {}): {}",
            ar[0], ar_from, e
        )),
    }

    directive(
        &mut directives,
        "rustc-link-search=native",
        &out_dir.display(),
    );
    directive(&mut directives, "rustc-link-lib=static", &ARCHIVE);
    if !stdlib.is_empty() {
        directive(&mut directives, "rustc-link-lib", &stdlib);
    }
    print!("{}", directives);

    // Rust before 1.65 exports every symbol of a proc-macro shared object,
    // the C++ core's and the standard library's included; later versions
    // export only the macro table and the metadata. Older ones get that same
    // list here, where the linker reads version scripts.
    let elf = matches!(
        target_os.as_str(),
        "linux" | "android" | "freebsd" | "netbsd" | "openbsd" | "dragonfly"
    );
    let version = match rustc_version {
        Some(child) => match ManuallyDrop::into_inner(child).wait_with_output() {
            Ok(output) if output.status.success() => output.stdout,
            _ => Vec::new(),
        },
        None => Vec::new(),
    };
    if elf && rustc_before_1_65(&version) {
        let script = out_dir.join("exports.map");
        let list = "{\n  global:\n    __rustc_proc_macro_decls_*;\n    rust_metadata_*;\n  local:\n    *;\n};\n";
        if let Err(e) = fs::write(&script, list) {
            fail(format_args!("cannot write {}: {}", script.display(), e));
        }
        println!(
            "cargo:rustc-link-arg=-Wl,--version-script={}",
            script.display()
        );
    }
}

/// How to compile a source of the core.
struct Build<'a> {
    cxx: &'a str,
    cxx_from: &'a str,
    /// All the compiler's arguments but the source and object.
    args: &'a [&'a str],
    msvc: bool,
    objects_dir: &'a Path,
}

impl Build<'_> {
    fn command(&self, source: &Path, object: &str) -> ManuallyDrop<Command> {
        let mut command = ManuallyDrop::new(Command::new(self.cxx));
        let mut a = 0;
        while a < self.args.len() {
            command.arg(self.args[a]);
            a += 1;
        }
        let object = self.objects_dir.join(object);
        if self.msvc {
            let mut out = OsString::from("/Fo");
            out.push(object);
            command.arg("/c").arg(source).arg(out);
        } else {
            command.arg("-c").arg(source).arg("-o").arg(object);
        }
        command
    }

    fn log(&self, index: usize) -> PathBuf {
        let mut name = String::new();
        let _ = write!(name, "{}.log", index);
        self.objects_dir.join(name.as_str())
    }

    /// Compiles each source into its object, as many at once as `jobs` and
    /// the jobserver's tokens allow; on any failure, shows each failing
    /// command with its output.
    fn compile_all(
        &self,
        sources: &[(PathBuf, String)],
        jobs: usize,
        mut jobserver: Option<Jobserver>,
    ) {
        let mut next = 0;
        // A child, the index of its source, and the token it holds if any.
        let mut running: Vec<(ManuallyDrop<Child>, usize, Option<u8>)> = Vec::new();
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
                let log = ManuallyDrop::new(create(&self.log(next)));
                let log_err = match log.try_clone() {
                    Ok(file) => ManuallyDrop::new(file),
                    Err(e) => fail(format_args!(
                        "cannot reopen a log in {}: {}",
                        self.objects_dir.display(),
                        e
                    )),
                };
                let (source, object) = &sources[next];
                let mut command = self.command(source, object);
                command
                    .stdin(Stdio::null())
                    .stdout(ManuallyDrop::into_inner(log))
                    .stderr(ManuallyDrop::into_inner(log_err));
                match command.spawn() {
                    Ok(child) => running.push((ManuallyDrop::new(child), next, token)),
                    // Not a guard on the arm, which would leave a child to drop.
                    Err(e) => {
                        if e.kind() == ErrorKind::NotFound {
                            fail(format_args!(
                                "the C++ compiler `{}` (from {}) was not found",
                                self.cxx, self.cxx_from
                            ));
                        }
                        let _ = write!(
                            failures,
                            "{:?}\ncould not run the compiler: {}\n\n",
                            *command, e
                        );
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
            let mut at = 0;
            while at < running.len() {
                match running[at].0.try_wait() {
                    Ok(None) => at += 1,
                    Ok(Some(status)) => {
                        done = Some(status.success());
                        break;
                    }
                    Err(_) => {
                        done = Some(false);
                        break;
                    }
                }
            }
            let success = match done {
                Some(success) => success,
                None => {
                    sleep(POLL);
                    continue;
                }
            };
            let (_, index, token) = running.swap_remove(at);
            if let (Some(jobserver), Some(token)) = (&mut jobserver, token) {
                jobserver.release(token);
            }
            let output = fs::read(self.log(index)).unwrap_or_default();
            let output = String::from_utf8_lossy(&output);
            let output: &str = &output;
            let (source, object) = &sources[index];
            if !success {
                let _ = write!(
                    failures,
                    "{:?}\n{}\n\n",
                    *self.command(source, object),
                    output
                );
                continue;
            }
            // The core is meant to compile without a warning; show any.
            // cl.exe names each source it compiles, even with `/nologo`.
            let name = match source.file_name() {
                Some(name) => name.to_string_lossy(),
                None => "".into(),
            };
            let name: &str = &name;
            let mut rest = output;
            while !rest.is_empty() {
                // As `str::lines`, each line without its `\n` or `\r\n`.
                let mut line = rest;
                rest = "";
                if let Some(at) = find(line, b'\n') {
                    rest = &line[at + 1..];
                    let crlf = at > 0 && line.as_bytes()[at - 1] == b'\r';
                    line = &line[..if crlf { at - 1 } else { at }];
                }
                let trimmed = trim(line);
                if !(trimmed.is_empty() || self.msvc && trimmed == name) {
                    println!("cargo:warning={}", line);
                }
            }
        }
        if !failures.is_empty() {
            // `trim`, as this starts with a command, not a space.
            fail(format_args!(
                "compiling the C++ core failed:\n\n{}",
                trim(&failures)
            ));
        }
    }
}

/// The jobserver cargo hands its build scripts, where it can be read without
/// blocking: a pipe or a named pipe, on Linux. Elsewhere `NUM_JOBS` alone
/// bounds the compiles.
struct Jobserver {
    read: ManuallyDrop<File>,
    write: ManuallyDrop<File>,
}

impl Jobserver {
    #[cfg(target_os = "linux")]
    fn from_env() -> Option<Jobserver> {
        let flags = env_var("CARGO_MAKEFLAGS")?;
        let mut auth = None;
        let mut words = Vec::new();
        push_words(&mut words, &flags);
        let mut w = 0;
        while w < words.len() {
            let word = words[w];
            w += 1;
            if let Some(value) = after(word, "--jobserver-auth=") {
                auth = Some(value);
            } else if let Some(value) = after(word, "--jobserver-fds=") {
                auth = Some(value);
            }
        }
        let auth = auth?;
        let mut read = String::new();
        let mut write = String::new();
        match after(auth, "fifo:") {
            Some(path) => {
                read.push_str(path);
                write.push_str(path);
            }
            None => {
                let comma = find(auth, b',')?;
                read.push_str("/proc/self/fd/");
                read.push_str(&auth[..comma]);
                write.push_str("/proc/self/fd/");
                write.push_str(&auth[comma + 1..]);
            }
        };
        let read = open_fifo(&read, false)?;
        let write = open_fifo(&write, true)?;
        Some(Jobserver { read, write })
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
        // One byte, which a pipe takes whole.
        let _ = self.write.write(&[token]);
    }
}

/// One end of the jobserver's pipe, opened anew so that it gets a
/// description of its own, non-blocking.
#[cfg(target_os = "linux")]
fn open_fifo(path: &str, write: bool) -> Option<ManuallyDrop<File>> {
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    const O_NONBLOCK: i32 = 0o4000;
    let file = match OpenOptions::new()
        .read(!write)
        .write(write)
        .custom_flags(O_NONBLOCK)
        .open(path)
    {
        Ok(file) => ManuallyDrop::new(file),
        // As for `rustc --version`, a result that could hold a file stays undropped.
        Err(_error) => return None,
    };
    match file.metadata() {
        Ok(metadata) if metadata.file_type().is_fifo() => Some(file),
        _ => None,
    }
}

/// The first of `VAR_<target>`, `VAR_<target_with_underscores>`,
/// `HOST_VAR` or `TARGET_VAR`, and `VAR` that is set, with its name. Adds
/// a `rerun-if-env-changed` directive for each name it looks at.
fn tool_env(
    var: &str,
    target: &str,
    host: &str,
    directives: &mut String,
) -> Option<(String, String)> {
    let mut found = None;
    let mut form = 0;
    while form < 4 {
        let mut name = String::new();
        if form < 2 {
            name.push_str(var);
            name.push('_');
            if form == 0 {
                name.push_str(target);
            } else {
                let mut rest = target;
                while let Some(at) = find(rest, b'-') {
                    name.push_str(&rest[..at]);
                    name.push('_');
                    rest = &rest[at + 1..];
                }
                name.push_str(rest);
            }
        } else {
            if form == 2 {
                name.push_str(if target == host { "HOST_" } else { "TARGET_" });
            }
            name.push_str(var);
        }
        form += 1;
        directive(directives, "rerun-if-env-changed", &name);
        if found.is_none() {
            if let Some(value) = env_var(&name) {
                found = Some((name, value));
            }
        }
    }
    found
}

/// Adds the words of `text` to `list`: a tool given as a command line,
/// such as `ccache g++`, must have one, named by `from`.
fn words<'a>(list: &mut Vec<&'a str>, text: &'a str, from: &str) {
    let before = list.len();
    push_words(list, text);
    if list.len() == before {
        fail(format_args!("{} is set but empty", from));
    }
}

fn push_words<'a>(list: &mut Vec<&'a str>, text: &'a str) {
    let bytes = text.as_bytes();
    let mut start = 0;
    let mut at = 0;
    while at < bytes.len() {
        let space = space_at(bytes, at);
        if space == 0 {
            at += 1;
            continue;
        }
        if start < at {
            list.push(&text[start..at]);
        }
        at += space;
        start = at;
    }
    if start < at {
        list.push(&text[start..at]);
    }
}

/// `text` without the whitespace it starts and ends with.
fn trim(text: &str) -> &str {
    let bytes = text.as_bytes();
    let mut start = None;
    let mut end = 0;
    let mut at = 0;
    while at < bytes.len() {
        let space = space_at(bytes, at);
        if space == 0 {
            if start.is_none() {
                start = Some(at);
            }
            at += 1;
            end = at;
        } else {
            at += space;
        }
    }
    match start {
        Some(start) => &text[start..end],
        None => "",
    }
}

/// The length of the whitespace character at `at` in `text`, or 0 if none
/// starts there. Whitespace is what `char::is_whitespace` takes, Unicode's
/// White_Space, matched here in its UTF-8 form: `str::trim` and
/// `split_whitespace` would instantiate the searchers and tables of the
/// standard library's text patterns, the largest part of this file's
/// compile. In valid UTF-8 only a character's first byte can start a match,
/// so a caller may step through the other bytes one at a time.
fn space_at(text: &[u8], at: usize) -> usize {
    match text[at] {
        b'\t'..=b'\r' | b' ' => 1,
        // U+0085, U+00A0
        0xc2 => match text[at + 1] {
            0x85 | 0xa0 => 2,
            _ => 0,
        },
        // U+1680
        0xe1 if text[at + 1] == 0x9a && text[at + 2] == 0x80 => 3,
        // U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F
        0xe2 => match (text[at + 1], text[at + 2]) {
            (0x80, 0x80..=0x8a | 0xa8 | 0xa9 | 0xaf) | (0x81, 0x9f) => 3,
            _ => 0,
        },
        // U+3000
        0xe3 if text[at + 1] == 0x80 && text[at + 2] == 0x80 => 3,
        _ => 0,
    }
}

/// What follows `prefix` in `text`, if `text` starts with it.
fn after<'a>(text: &'a str, prefix: &str) -> Option<&'a str> {
    if text.as_bytes().starts_with(prefix.as_bytes()) {
        Some(&text[prefix.len()..])
    } else {
        None
    }
}

/// Whether `word` is an item of the comma-separated `list`.
fn has_word(list: &str, word: &str) -> bool {
    let mut rest = list;
    loop {
        match find(rest, b',') {
            Some(at) if &rest[..at] == word => return true,
            Some(at) => rest = &rest[at + 1..],
            None => return rest == word,
        }
    }
}

/// Where `byte`, an ASCII character, first is in `text`.
fn find(text: &str, byte: u8) -> Option<usize> {
    let bytes = text.as_bytes();
    let mut at = 0;
    while at < bytes.len() {
        if bytes[at] == byte {
            return Some(at);
        }
        at += 1;
    }
    None
}

fn find_compiler(msvc: bool, target_os: &str) -> &'static str {
    let candidates: &[&'static str] = if msvc {
        &["cl.exe"]
    } else if matches!(target_os, "macos" | "ios" | "freebsd" | "openbsd") {
        &["c++", "clang++"]
    } else {
        &["c++", "g++", "clang++"]
    };
    let mut tried = String::new();
    let mut c = 0;
    while c < candidates.len() {
        let candidate = candidates[c];
        c += 1;
        let mut probe = ManuallyDrop::new(Command::new(candidate));
        if !msvc {
            probe.arg("--version");
        }
        match probe.output() {
            Err(e) if e.kind() == ErrorKind::NotFound => {}
            _ => return candidate,
        }
        tried.push_str(if tried.is_empty() { "" } else { ", " });
        tried.push_str(candidate);
    }
    fail(format_args!(
        "no C++ compiler found: tried {}. Install a C++17 compiler or name one in CXX",
        tried
    ))
}

/// Whether `rustc --version` printed a version before 1.65; an unreadable
/// one counts as recent.
fn rustc_before_1_65(version: &[u8]) -> bool {
    // `rustc 1.63.0 (...)`
    if !version.starts_with(b"rustc 1.") {
        return false;
    }
    let rest = &version[8..];
    let (minor, digits) = number(rest);
    digits > 0 && digits < rest.len() && rest[digits] == b'.' && minor < 65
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

/// Adds `cargo:KEY=VALUE` to the directives.
fn directive(directives: &mut String, key: &str, value: &dyn Display) {
    let _ = writeln!(directives, "cargo:{}={}", key, value);
}

fn create(path: &Path) -> File {
    match File::create(path) {
        Ok(file) => file,
        Err(e) => fail(format_args!("cannot create {}: {}", path.display(), e)),
    }
}

/// An environment variable, if set to Unicode text.
fn env_var(name: &str) -> Option<String> {
    env::var_os(name)?.into_string().ok()
}

fn var(name: &str) -> String {
    match env_var(name) {
        Some(value) => value,
        None => fail(format_args!("cargo did not set {}", name)),
    }
}

fn var_or_empty(name: &str) -> String {
    env_var(name).unwrap_or_default()
}

fn fail(message: Arguments) -> ! {
    eprintln!("error: ravelin: {}", message);
    exit(1);
}
