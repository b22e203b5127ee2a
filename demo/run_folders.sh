# The folders ./dev demo and ./dev quillrun play in, as functions that ./dev sources (the test
# demo/quillrun/tests/run_folders_test.cpp runs them too). The engine plays in a copy of the demo game, where
# it writes its settings, saves and "Sys.sav"; the mini-game plays in that copy's folder "quillrun", one level
# below, whose "../sys.sav" is the engine's save: the characters the engine's flags unlock are the ones the
# mini-game offers.

# demo_fresh_run DATA RUN: RUN made afresh from the demo game DATA: DATA's files copied, its folders linked,
# and the mini-game's folder, when DATA has one, laid out by demo_game_folder.
demo_fresh_run() {
  local data=$1 run=$2 f
  rm -rf "$run"
  mkdir -p "$run"
  for f in "$data"/*; do
    [ -e "$f" ] || continue
    [ "$(basename "$f")" = quillrun ] && continue
    if [ -d "$f" ]; then ln -s "$f" "$run/"; else cp "$f" "$run/"; fi
  done
  if [ -d "$data/quillrun" ]; then demo_game_folder "$data" "$run"; fi
}

# demo_game_folder DATA RUN: the mini-game's folder RUN/quillrun from DATA/quillrun: a folder of its own (a link
# to DATA/quillrun would make its "../sys.sav" DATA's), the files copied and the folders linked. Kept as it is,
# with the mini-game's settings, ranking and replay, unless DATA/quillrun was written after it.
demo_game_folder() {
  local from=$1/quillrun to=$2/quillrun f
  # A link left by an older layout is replaced.
  if [ -L "$to" ]; then rm -f "$to"; fi
  if [ -f "$to/.written" ] && ! [ "$from/.written" -nt "$to/.written" ]; then return 0; fi
  rm -rf "$to"
  mkdir -p "$to"
  for f in "$from"/*; do
    [ -e "$f" ] || continue
    if [ -d "$f" ]; then ln -s "$f" "$to/"; else cp "$f" "$to/"; fi
  done
  touch "$to/.written"
}

# demo_runtime_dir FALLBACK: the runtime folder for a program started on the user's display: the user's own
# when it is set; else the one the programs fall back to themselves ("orrisen-<uid>" in the temporary folder,
# private to the user), so that a copy started here and one started by hand still find each other; else
# FALLBACK, a private folder the caller made.
demo_runtime_dir() {
  if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    echo "$XDG_RUNTIME_DIR"
    return
  fi
  local dir
  dir=${TMPDIR:-/tmp}/orrisen-$(id -u)
  mkdir -m 700 "$dir" 2>/dev/null || true
  if [ -d "$dir" ] && [ ! -L "$dir" ] && [ -O "$dir" ] && [ "$(stat -c %a "$dir")" = 700 ]; then
    echo "$dir"
  else
    echo "$1"
  fi
}
