//! "Did you mean": the candidate closest to a misspelt name.

/// The candidate closest to `name`, for a ``did you mean `..`?`` help: the
/// one fewest edits away (an edit inserts, deletes or replaces a character,
/// or swaps two neighbours), the first of them on a tie, provided that
/// those edits change at most a third of the longer of the two names.
/// `None` when no candidate is that close.
///
/// ```
/// use ravelin2::closest_match;
///
/// let options = ["setter", "default", "rename"];
/// assert_eq!(closest_match("settr", options), Some("setter"));
/// assert_eq!(closest_match("defualt", options), Some("default"));
/// assert_eq!(closest_match("colour", options), None);
/// ```
#[must_use]
pub fn closest_match<'a>(
    name: &str,
    candidates: impl IntoIterator<Item = &'a str>,
) -> Option<&'a str> {
    let name: Vec<char> = name.chars().collect();
    let mut best: Option<(usize, &'a str)> = None;
    for candidate in candidates {
        let chars: Vec<char> = candidate.chars().collect();
        let distance = edit_distance(&name, &chars);
        let within = distance * 3 <= name.len().max(chars.len());
        if within && best.map_or(true, |(shortest, _)| distance < shortest) {
            best = Some((distance, candidate));
        }
    }
    best.map(|(_, candidate)| candidate)
}

/// The optimal string alignment distance: Levenshtein's, with a swap of
/// two neighbouring characters as one edit, the commonest slip in typing.
fn edit_distance(a: &[char], b: &[char]) -> usize {
    // Three rows of the table: two back, one back, this one.
    let mut before: Vec<usize> = vec![0; b.len() + 1];
    let mut previous: Vec<usize> = (0..=b.len()).collect();
    let mut current: Vec<usize> = vec![0; b.len() + 1];
    for i in 1..=a.len() {
        current[0] = i;
        for j in 1..=b.len() {
            let replace = previous[j - 1] + usize::from(a[i - 1] != b[j - 1]);
            let mut distance = replace.min(previous[j] + 1).min(current[j - 1] + 1);
            if i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] {
                distance = distance.min(before[j - 2] + 1);
            }
            current[j] = distance;
        }
        std::mem::swap(&mut before, &mut previous);
        std::mem::swap(&mut previous, &mut current);
    }
    previous[b.len()]
}

#[cfg(test)]
mod tests {
    use super::{closest_match, edit_distance};

    #[test]
    fn edit_distances() {
        let cases: &[(&str, &str, usize)] = &[
            ("", "", 0),
            ("", "abc", 3),
            ("abc", "", 3),
            ("same", "same", 0),
            ("colour", "color", 1),
            ("setter", "settr", 1),
            ("nmae", "name", 1),
            ("default", "defualt", 1),
            ("kitten", "sitting", 3),
            ("ab", "ba", 1),
            ("abc", "ca", 3),
            ("é", "e", 1),
            ("naïve", "naive", 1),
        ];
        for (a, b, expected) in cases {
            let a: Vec<char> = a.chars().collect();
            let b: Vec<char> = b.chars().collect();
            assert_eq!(edit_distance(&a, &b), *expected, "{:?} to {:?}", a, b);
        }
    }

    #[test]
    fn closest_candidates() {
        let options = ["setter", "default", "rename", "skip"];
        let cases: &[(&str, &[&str], Option<&str>)] = &[
            // One slip of each kind.
            ("settr", &options, Some("setter")),
            ("defualt", &options, Some("default")),
            ("renamed", &options, Some("rename")),
            ("skip", &options, Some("skip")),
            ("Skip", &options, Some("skip")),
            // Too far: more than a third of the longer name changes.
            ("colour", &options, None),
            ("sk", &options, None),
            ("x", &["y"], None),
            ("ab", &["ba"], None),
            ("abc", &["abd"], Some("abd")),
            // The nearest wins, wherever it is in the list.
            ("rename", &["renames", "rename"], Some("rename")),
            // On a tie, the first.
            ("cat", &["bat", "car"], Some("bat")),
            ("", &options, None),
            ("name", &[], None),
            ("", &[""], Some("")),
        ];
        for (name, candidates, expected) in cases {
            assert_eq!(
                closest_match(name, candidates.iter().copied()),
                *expected,
                "closest to {:?} among {:?}",
                name,
                candidates
            );
        }
    }
}
