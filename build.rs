//! Compiles the C++ core with the system C++ compiler into a static archive
//! and links it into this crate. The script has no dependencies, so that the
//! crate builds offline.

use std::env;
use std::fmt::Display;
use std::fs::{self, File};
use std::io::{ErrorKind, Read, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Child, Command, Stdio};
use std::thread;
use std::time::Duration;

/// The directories whose `.cpp` files make up the core, relative to the
/// manifest, one a line; `host/standalone` backs the tests and stays out.
const SOURCE_LIST: &str = include_str!("core-sources.txt");
const ARCHIVE: &str = "ravelin_core";
/// How long to wait before looking at the running compiles again.
const POLL: Duration = Duration::from_millis(2);

fn main() {
    // First, before this process opens a file that could take the number of
    // a jobserver descriptor that cargo did not actually pass.
    let jobserver = Jobserver::from_env();
    let config = Config::from_env();
    // Asked now, read at the end, so that it runs alongside the compiles.
    let rustc_version = Command::new(env::var_os("RUSTC").unwrap_or_else(|| "rustc".into()))
        .arg("--version")
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok();

    // Printed only after the compiles: cargo shows a failed script's output
    // before its error, and a missing compiler should be the first line.
    let mut directives = Directives::default();
    directives.add("rerun-if-changed", &"build.rs");
    let sources = find_sources(&config.root, &mut directives);
    let compiler = configure_compiler(&config, &mut directives);
    let archiver = configure_archiver(&config, &mut directives);
    let stdlib = choose_stdlib(&config, &mut directives);
    let flags = choose_flags(&config, &mut directives);

    let objects_dir = config.out_dir.join("ravelin-objects");
    // Afresh, so that no object of an earlier grouping is left behind.
    let _ = fs::remove_dir_all(&objects_dir);
    if let Err(e) = fs::create_dir_all(&objects_dir) {
        fail(format!("cannot create {}: {}", objects_dir.display(), e));
    }
    let units = plan_units(&config, &sources, &objects_dir);
    compile(
        &compiler,
        &flags,
        &units,
        config.msvc,
        config.jobs,
        jobserver,
    );
    create_archive(&config, &archiver, &units);

    directives.add("rustc-link-search=native", &config.out_dir.display());
    directives.add("rustc-link-lib=static", &ARCHIVE);
    if let Some(stdlib) = stdlib {
        directives.add("rustc-link-lib", &stdlib);
    }
    let version = rustc_version
        .and_then(|child| child.wait_with_output().ok())
        .filter(|output| output.status.success())
        .map(|output| String::from_utf8_lossy(&output.stdout).into_owned())
        .unwrap_or_default();
    if config.elf && rustc_before_1_65(&version) {
        let script = write_version_script(&config.out_dir);
        directives.add(
            "rustc-link-arg",
            &format_args!("-Wl,--version-script={}", script.display()),
        );
    }
    print!("{}", directives.0);
}

/// What cargo tells the build script about the package and the target.
struct Config {
    root: PathBuf,
    out_dir: PathBuf,
    target: String,
    target_os: String,
    msvc: bool,
    windows: bool,
    elf: bool,
    crt_static: bool,
    opt_level: String,
    fault_injection: bool,
    jobs: usize,
}

impl Config {
    fn from_env() -> Config {
        let target_os = env_var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let has = |var: &str, word: &str| {
            env_var(var).map_or(false, |list| list.split(',').any(|item| item == word))
        };
        let elf = matches!(
            target_os.as_str(),
            "linux" | "android" | "freebsd" | "netbsd" | "openbsd" | "dragonfly"
        );
        Config {
            root: PathBuf::from(required_var("CARGO_MANIFEST_DIR")),
            out_dir: PathBuf::from(required_var("OUT_DIR")),
            target: required_var("TARGET"),
            msvc: env_var("CARGO_CFG_TARGET_ENV").as_deref() == Some("msvc"),
            windows: has("CARGO_CFG_TARGET_FAMILY", "windows"),
            elf,
            crt_static: has("CARGO_CFG_TARGET_FEATURE", "crt-static"),
            opt_level: env_var("OPT_LEVEL").unwrap_or_default(),
            fault_injection: env::var_os("CARGO_FEATURE_FAULT_INJECTION").is_some(),
            jobs: env_var("NUM_JOBS")
                .and_then(|jobs| jobs.parse().ok())
                .filter(|&jobs| jobs > 0)
                .unwrap_or(1),
            target_os,
        }
    }
}

/// The directories of `SOURCE_LIST`, without its comments.
fn source_dirs() -> impl Iterator<Item = &'static str> {
    SOURCE_LIST
        .lines()
        .map(str::trim)
        .filter(|line| !line.is_empty() && !line.starts_with('#'))
}

/// The core's sources in path order, and the directives that watch what the
/// C++ build reads. A directory that holds nothing but C++ is watched whole,
/// so that a new source is noticed; the others (`host` and `host/compiler`
/// also hold the Rust host and the standalone backing, and cargo watches a
/// directory recursively) only by their C++ files.
fn find_sources(root: &Path, directives: &mut Directives) -> Vec<PathBuf> {
    let mut sources = Vec::new();
    for dir in source_dirs() {
        let dir = root.join(dir);
        let entries = match fs::read_dir(&dir) {
            Ok(entries) => entries,
            Err(e) => fail(format!("cannot read {}: {}", dir.display(), e)),
        };
        let mut only_cpp = true;
        for entry in entries {
            let entry = match entry {
                Ok(entry) => entry,
                Err(e) => fail(format!("cannot read {}: {}", dir.display(), e)),
            };
            let path = entry.path();
            let is_file = entry.file_type().map_or(false, |kind| kind.is_file());
            match path.extension().and_then(|extension| extension.to_str()) {
                Some("cpp") if is_file => {
                    // Kept in path order: a unit holds neighbours.
                    let at = sources.partition_point(|source: &PathBuf| *source < path);
                    sources.insert(at, path);
                }
                Some("h") if is_file => directives.add("rerun-if-changed", &path.display()),
                _ => only_cpp = false,
            }
        }
        if only_cpp {
            directives.add("rerun-if-changed", &dir.display());
        }
    }
    for source in &sources {
        directives.add("rerun-if-changed", &source.display());
    }
    sources
}

/// A program with the words it is always run with, and where it was named.
struct Tool {
    program: String,
    args: Vec<String>,
    origin: String,
}

impl Tool {
    /// A tool named by a variable, possibly as a command line (`ccache g++`).
    fn from_var(name: String, value: &str) -> Tool {
        let mut args = words(value);
        if args.is_empty() {
            fail(format!("{} is set but empty", name));
        }
        Tool {
            program: args.remove(0),
            args,
            origin: name,
        }
    }

    fn default(program: &str) -> Tool {
        Tool {
            program: program.to_string(),
            args: Vec::new(),
            origin: "the default".to_string(),
        }
    }

    fn command(&self) -> Command {
        let mut command = Command::new(&self.program);
        command.args(&self.args);
        command
    }
}

/// A variable of the C++ build, in the forms that build scripts read:
/// `VAR_<target>`, `VAR_<target_with_underscores>`, `HOST_VAR`, then `VAR`.
/// There is no `TARGET_VAR`: a procedural macro is built for the machine
/// that runs the compiler, so cargo always gives its build script
/// TARGET == HOST, and `HOST_VAR` is the form that applies.
fn build_var(var: &str, config: &Config, directives: &mut Directives) -> Option<(String, String)> {
    let names = [
        format!("{}_{}", var, config.target),
        format!("{}_{}", var, underscored(&config.target)),
        format!("HOST_{}", var),
        var.to_string(),
    ];
    for name in &names {
        directives.add("rerun-if-env-changed", name);
    }
    for name in names {
        if let Some(value) = env_var(&name) {
            return Some((name, value));
        }
    }
    None
}

/// The target with `_` for each `-`, as in `CXX_x86_64_unknown_linux_gnu`.
fn underscored(target: &str) -> String {
    let mut name = String::with_capacity(target.len());
    for c in target.chars() {
        name.push(if c == '-' { '_' } else { c });
    }
    name
}

fn configure_compiler(config: &Config, directives: &mut Directives) -> Tool {
    match build_var("CXX", config, directives) {
        Some((name, value)) => Tool::from_var(name, &value),
        None => Tool::default(find_compiler(config)),
    }
}

/// The first compiler of the platform's usual ones that is on `PATH`. MSVC's
/// `cl.exe` is looked for on `PATH` only, as in a developer command prompt.
fn find_compiler(config: &Config) -> &'static str {
    let candidates: &[&'static str] = if config.msvc {
        &["cl.exe"]
    } else if matches!(
        config.target_os.as_str(),
        "macos" | "ios" | "freebsd" | "openbsd"
    ) {
        &["c++", "clang++"]
    } else {
        &["c++", "g++", "clang++"]
    };
    for candidate in candidates {
        let mut probe = Command::new(candidate);
        if !config.msvc {
            probe.arg("--version");
        }
        let status = probe
            .stdin(Stdio::null())
            .stdout(Stdio::null())
            .stderr(Stdio::null())
            .status();
        if !matches!(status, Err(e) if e.kind() == ErrorKind::NotFound) {
            return candidate;
        }
    }
    let mut tried = String::new();
    for candidate in candidates {
        if !tried.is_empty() {
            tried.push_str(", ");
        }
        tried.push_str(candidate);
    }
    fail(format!(
        "no C++ compiler found: tried {}. Install a C++17 compiler or name one in CXX",
        tried
    ))
}

fn configure_archiver(config: &Config, directives: &mut Directives) -> Tool {
    match build_var("AR", config, directives) {
        Some((name, value)) => Tool::from_var(name, &value),
        None => Tool::default(if config.msvc { "lib.exe" } else { "ar" }),
    }
}

/// The C++ standard library to link, if any: MSVC's compiler names its own
/// in the objects.
fn choose_stdlib(config: &Config, directives: &mut Directives) -> Option<String> {
    if let Some((_, value)) = build_var("CXXSTDLIB", config, directives) {
        let stdlib = value.trim();
        return if stdlib.is_empty() {
            None
        } else {
            Some(stdlib.to_string())
        };
    }
    if config.msvc {
        return None;
    }
    Some(
        match config.target_os.as_str() {
            "macos" | "ios" | "tvos" | "watchos" | "freebsd" | "openbsd" => "c++",
            "android" => "c++_shared",
            _ => "stdc++",
        }
        .to_string(),
    )
}

/// The compiler's arguments for every unit, the compiler's own words first
/// and the user's `CXXFLAGS` last, so that they can override ours.
///
/// Cargo builds procedural macros, and hands their build scripts, opt-level
/// 0 in every profile unless told otherwise; the core then gets `-Og`, which
/// compiles about as fast as no optimisation and expands several times
/// faster. No debug info is asked for, even where cargo sets `DEBUG`: the
/// core runs inside rustc, where nobody steps through it, and `-g` costs
/// every compile a fifth more. Add it to `CXXFLAGS` to debug the core.
fn choose_flags(config: &Config, directives: &mut Directives) -> Vec<String> {
    let (ours, opt, define): (&[&str], _, _) = if config.msvc {
        let opt = match config.opt_level.as_str() {
            "1" | "2" | "3" => "/O2",
            _ => "/O1",
        };
        (
            &["/nologo", "/std:c++17", "/EHsc", "/W4", "/utf-8"],
            opt,
            "/D",
        )
    } else {
        let opt = match config.opt_level.as_str() {
            "1" => "-O1",
            "2" => "-O2",
            "3" => "-O3",
            // `-Oz` is missing from older GCC.
            "s" | "z" => "-Os",
            _ => "-Og",
        };
        let common = &[
            "-std=c++17",
            "-Wall",
            "-Wextra",
            "-ffunction-sections",
            "-fdata-sections",
        ];
        (common, opt, "-D")
    };
    let mut flags = Vec::new();
    for flag in ours {
        flags.push(flag.to_string());
    }
    flags.push(opt.to_string());
    if config.msvc {
        // The C runtime that the Rust target links.
        flags.push(if config.crt_static { "/MT" } else { "/MD" }.to_string());
    } else if !config.windows {
        flags.push("-fPIC".to_string());
    }
    if config.fault_injection {
        flags.push(format!("{}RAVELIN_FAULT_INJECTION", define));
    }
    if let Some((_, value)) = build_var("CXXFLAGS", config, directives) {
        flags.append(&mut words(&value));
    }
    flags
}

/// One compile: a source alone, or a file in `OUT_DIR` that includes several.
struct Unit {
    file: PathBuf,
    object: PathBuf,
}

/// The sources grouped into as many translation units as cargo runs jobs:
/// sources that share a compile share the cost of their common headers,
/// which is most of what each costs alone. The grouping depends on
/// `NUM_JOBS` only, not on how busy the machine is, so that the same build
/// gives the same objects.
fn plan_units(config: &Config, sources: &[PathBuf], objects_dir: &Path) -> Vec<Unit> {
    let object_extension = if config.msvc { "obj" } else { "o" };
    // `#include` takes a path between quotes with no escapes; any other
    // path is compiled alone.
    let includable = |source: &PathBuf| {
        source.to_str().map_or(false, |path| {
            !path.bytes().any(|byte| byte == b'"' || byte == b'\n')
        })
    };
    let count = if sources.iter().all(includable) {
        config.jobs.min(sources.len())
    } else {
        sources.len()
    };
    let mut units = Vec::new();
    for (index, group) in group_by_size(sources, count).into_iter().enumerate() {
        let object = objects_dir.join(format!("unit{}.{}", index, object_extension));
        if let [source] = group {
            units.push(Unit {
                file: source.clone(),
                object,
            });
            continue;
        }
        let file = object.with_extension("cpp");
        let mut text = String::new();
        for source in group {
            text.push_str(&format!("#include \"{}\"\n", source.display()));
        }
        if let Err(e) = fs::write(&file, text) {
            fail(format!("cannot write {}: {}", file.display(), e));
        }
        units.push(Unit { file, object });
    }
    units
}

/// `sources`, in their order, cut into `count` runs of about the same size in
/// bytes, so that the units finish at about the same time; neighbours share
/// the most headers.
fn group_by_size(sources: &[PathBuf], count: usize) -> Vec<&[PathBuf]> {
    let size = |source: &PathBuf| fs::metadata(source).map_or(1, |metadata| metadata.len());
    let mut total = 0;
    for source in sources {
        total += size(source);
    }
    let mut groups = Vec::new();
    let mut start = 0;
    let mut placed = 0;
    for (index, source) in sources.iter().enumerate() {
        let size = size(source);
        // This source starts the next group if the middle of it is past the
        // current group's share, or if each later group needs one.
        let share = total * (groups.len() + 1) as u64 / count as u64;
        let later_groups = count - groups.len() - 1;
        let left = sources.len() - index;
        if index > start && later_groups > 0 && (placed + size / 2 > share || left == later_groups)
        {
            groups.push(&sources[start..index]);
            start = index;
        }
        placed += size;
    }
    groups.push(&sources[start..]);
    groups
}

/// A compile in progress.
struct Running<'a> {
    child: Child,
    unit: &'a Unit,
    log: PathBuf,
    token: Option<u8>,
}

/// Compiles every unit, as many at once as `jobs` and the jobserver's
/// tokens allow; on any failure, shows each failing command with its output.
fn compile(
    compiler: &Tool,
    flags: &[String],
    units: &[Unit],
    msvc: bool,
    jobs: usize,
    mut jobserver: Option<Jobserver>,
) {
    let command = |unit: &Unit| {
        let mut command = compiler.command();
        command.args(flags);
        if msvc {
            command
                .arg("/c")
                .arg(&unit.file)
                .arg(format!("/Fo{}", unit.object.display()));
        } else {
            command
                .arg("-c")
                .arg(&unit.file)
                .arg("-o")
                .arg(&unit.object);
        }
        command
    };
    let mut pending = units.iter().enumerate().peekable();
    let mut running: Vec<Running> = Vec::new();
    let mut failures = String::new();
    loop {
        while running.len() < jobs && pending.peek().is_some() {
            // This process holds a token of its own; every further compile needs one.
            let token = match &mut jobserver {
                Some(jobserver) if !running.is_empty() => match jobserver.acquire() {
                    Some(token) => Some(token),
                    None => break,
                },
                _ => None,
            };
            let (index, unit) = match pending.next() {
                Some(next) => next,
                None => break,
            };
            // Output goes to a file, not a pipe that could fill while no one reads it.
            let log = unit.object.with_file_name(format!("{}.log", index));
            let out = create(&log);
            let spawned = out.try_clone().and_then(|err| {
                command(unit)
                    .stdin(Stdio::null())
                    .stdout(out)
                    .stderr(err)
                    .spawn()
            });
            match spawned {
                Ok(child) => running.push(Running {
                    child,
                    unit,
                    log,
                    token,
                }),
                Err(e) if e.kind() == ErrorKind::NotFound => fail(format!(
                    "the C++ compiler `{}` (from {}) was not found",
                    compiler.program, compiler.origin
                )),
                Err(e) => {
                    failures.push_str(&format!(
                        "\n\n{:?}\ncould not run the compiler: {}",
                        command(unit),
                        e
                    ));
                    release(&mut jobserver, token);
                }
            }
        }
        if running.is_empty() {
            break;
        }
        let finished = running
            .iter_mut()
            .position(|compile| !matches!(compile.child.try_wait(), Ok(None)));
        let mut compile = match finished {
            Some(finished) => running.swap_remove(finished),
            None => {
                thread::sleep(POLL);
                continue;
            }
        };
        let success = compile
            .child
            .wait()
            .map_or(false, |status| status.success());
        release(&mut jobserver, compile.token);
        let output = fs::read(&compile.log).unwrap_or_default();
        let output = String::from_utf8_lossy(&output);
        if success {
            forward_warnings(&output, &compile.unit.file, msvc);
        } else {
            failures.push_str(&format!(
                "\n\n{:?}\n{}",
                command(compile.unit),
                output.trim_end()
            ));
        }
    }
    if !failures.is_empty() {
        fail(format!("compiling the C++ core failed:{}", failures));
    }
}

/// Shows a successful compile's output, which for the core means warnings.
fn forward_warnings(output: &str, file: &Path, msvc: bool) {
    // cl.exe names each file it compiles, even with `/nologo`.
    let name = file.file_name().map(|name| name.to_string_lossy());
    for line in output.lines() {
        let trimmed = line.trim();
        let echo = msvc && Some(trimmed) == name.as_deref();
        if !trimmed.is_empty() && !echo {
            println!("cargo:warning={}", line);
        }
    }
}

fn release(jobserver: &mut Option<Jobserver>, token: Option<u8>) {
    if let (Some(jobserver), Some(token)) = (jobserver, token) {
        jobserver.release(token);
    }
}

/// Archives every unit's object afresh: `ar` adds to an existing archive,
/// which would keep the objects of removed sources.
fn create_archive(config: &Config, archiver: &Tool, units: &[Unit]) {
    let archive = config.out_dir.join(if config.msvc {
        format!("{}.lib", ARCHIVE)
    } else {
        format!("lib{}.a", ARCHIVE)
    });
    let _ = fs::remove_file(&archive);
    let mut command = archiver.command();
    if config.msvc {
        command
            .arg("/nologo")
            .arg(format!("/OUT:{}", archive.display()));
    } else {
        command.arg("crs").arg(&archive);
    }
    for unit in units {
        command.arg(&unit.object);
    }
    match command.output() {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(format!(
            "archiving the C++ core failed:\n{:?}\n{}{}",
            command,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        )),
        Err(e) => fail(format!(
            "cannot run the archiver `{}` (from {}): {}",
            archiver.program, archiver.origin, e
        )),
    }
}

/// Whether `rustc --version` printed a version before 1.65; an unreadable
/// one counts as recent.
fn rustc_before_1_65(version: &str) -> bool {
    // `rustc 1.63.0 (4b91a6ea7 2022-08-08)`
    let minor = version
        .strip_prefix("rustc 1.")
        .and_then(|rest| rest.split_once('.'))
        .and_then(|(minor, _)| minor.parse::<usize>().ok());
    matches!(minor, Some(minor) if minor < 65)
}

/// Rust before 1.65 exports every symbol of a procedural macro's shared
/// object, the C++ core's and its standard library's included; later
/// versions export only the macro table and the metadata. This list does the
/// same for the older ones.
fn write_version_script(out_dir: &Path) -> PathBuf {
    let script = out_dir.join("exports.map");
    let list = "{\n  global:\n    __rustc_proc_macro_decls_*;\n    rust_metadata_*;\n  local:\n    *;\n};\n";
    if let Err(e) = fs::write(&script, list) {
        fail(format!("cannot write {}: {}", script.display(), e));
    }
    script
}

/// The jobserver that cargo hands its build scripts, on Linux, where its
/// pipe can be opened anew without blocking. Elsewhere `NUM_JOBS` alone
/// bounds the compiles.
struct Jobserver {
    read: File,
    write: File,
}

impl Jobserver {
    #[cfg(target_os = "linux")]
    fn from_env() -> Option<Jobserver> {
        let flags = env_var("CARGO_MAKEFLAGS")?;
        // The last one counts, as for make.
        let mut auth = None;
        for word in flags.split_whitespace() {
            let value = word
                .strip_prefix("--jobserver-auth=")
                .or_else(|| word.strip_prefix("--jobserver-fds="));
            if value.is_some() {
                auth = value;
            }
        }
        let auth = auth?;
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
        Some(Jobserver {
            read: open_pipe(&read, false)?,
            write: open_pipe(&write, true)?,
        })
    }

    #[cfg(not(target_os = "linux"))]
    fn from_env() -> Option<Jobserver> {
        None
    }

    /// A token, if one is free now.
    fn acquire(&mut self) -> Option<u8> {
        let mut token = [0];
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

/// One end of the jobserver's pipe, opened anew so that it has a file
/// description of its own, which can be non-blocking without changing
/// cargo's.
#[cfg(target_os = "linux")]
fn open_pipe(path: &str, write: bool) -> Option<File> {
    use std::fs::OpenOptions;
    use std::os::unix::fs::{FileTypeExt, OpenOptionsExt};
    #[cfg(any(target_arch = "mips", target_arch = "mips64"))]
    const O_NONBLOCK: i32 = 0o200;
    #[cfg(any(target_arch = "sparc", target_arch = "sparc64"))]
    const O_NONBLOCK: i32 = 0x4000;
    #[cfg(not(any(
        target_arch = "mips",
        target_arch = "mips64",
        target_arch = "sparc",
        target_arch = "sparc64"
    )))]
    const O_NONBLOCK: i32 = 0o4000;
    let file = OpenOptions::new()
        .read(!write)
        .write(write)
        .custom_flags(O_NONBLOCK)
        .open(path)
        .ok()?;
    let is_pipe = file
        .metadata()
        .map_or(false, |metadata| metadata.file_type().is_fifo());
    if is_pipe {
        Some(file)
    } else {
        None
    }
}

/// The `cargo:` lines to print once the archive is built.
#[derive(Default)]
struct Directives(String);

impl Directives {
    fn add(&mut self, key: &str, value: &dyn Display) {
        self.0.push_str(&format!("cargo:{}={}\n", key, value));
    }
}

fn create(path: &Path) -> File {
    File::create(path).unwrap_or_else(|e| fail(format!("cannot create {}: {}", path.display(), e)))
}

/// The words of a command line, split at whitespace.
fn words(text: &str) -> Vec<String> {
    let mut words = Vec::new();
    for word in text.split_whitespace() {
        words.push(word.to_string());
    }
    words
}

/// An environment variable, if set to Unicode text.
fn env_var(name: &str) -> Option<String> {
    env::var_os(name)?.into_string().ok()
}

fn required_var(name: &str) -> String {
    env_var(name).unwrap_or_else(|| fail(format!("cargo did not set {}", name)))
}

fn fail(message: String) -> ! {
    eprintln!("error: ravelin: {}", message);
    process::exit(1);
}
