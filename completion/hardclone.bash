# bash completion for hardclone: its options, then files and folders.
_hardclone() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}

  # An option's argument is a pattern, not a path: nothing to offer.
  case $prev in
    -x|--exclude) return 0 ;;
    -t|--target-directory)
      compopt -o filenames 2>/dev/null
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$cur"))
      return 0 ;;
  esac

  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ $word == -- ]] && { _hardclone_paths "$cur"; return 0; }
  done

  if [[ $cur == -* ]]; then
    local options="-v --verbose -c --trash -d --delete -m --mirror -n --dry-run
      -0 --null -x --exclude= -t --target-directory= -T --no-target-directory
      --one-file-system -q --quiet --progress --stats -h --help --version --"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
  fi
  _hardclone_paths "$cur"
}

# Sources and Dest are files or folders; folders get their slash.
_hardclone_paths() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
}

complete -F _hardclone hardclone
