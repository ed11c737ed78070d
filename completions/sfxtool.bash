# bash completion for sfxtool: its commands, each command's options, the
# values of the options that take a few, and files.
#
# The commands and options are read from sfxtool's own --help, so that they
# are always the ones of the sfxtool being completed.

# The options "sfxtool [COMMAND] --help" lists, one a line; with values set,
# only those that take a value.
_sfxtool_options() {
  local tool=$1 command=$2 values=$3 names value rest
  "$tool" ${command:+"$command"} --help 2>/dev/null |
    while read -r names value rest; do
      [[ $names == -* ]] || continue
      # A value's name is in capitals ("FILE"); a description is not.
      if [[ -n $values && ! $value =~ ^[A-Z][A-Z_]+$ ]]; then
        continue
      fi
      printf '%s\n' "${names//,/$'\n'}"
    done
}

# The commands "sfxtool --help" lists, with their short names.
_sfxtool_commands() {
  "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/{
    s/^  \([a-z][a-z]*\)\(, \([a-z][a-z]*\)\)\{0,1\} .*/\1 \3/p
  }'
}

# COMPREPLY: the words of $1 that begin with the word completed.
_sfxtool_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}

# COMPREPLY gets the files (-f) or directories (-d) that begin with it.
_sfxtool_files() {
  compopt -o filenames 2>/dev/null
  local found
  mapfile -t found < <(compgen "$1" -- "$cur")
  COMPREPLY+=("${found[@]}")
}

_sfxtool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev='' tool=${COMP_WORDS[0]}
  local command='' i
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The tool's own options take no value: the first other word is the
  # command.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} != -?* ]]; then
      command=${COMP_WORDS[i]}
      break
    fi
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      _sfxtool_words "$(_sfxtool_options "$tool")"
    else
      _sfxtool_words "$(_sfxtool_commands "$tool")"
    fi
    return 0
  fi
  case $command in
  l) command='list' ;;
  t) command='test' ;;
  x) command='extract' ;;
  esac

  # The value of the option before the word.
  case $prev in
  --stub)
    _sfxtool_words "host $("$tool" stubs 2>/dev/null |
      awk 'NR > 1 && $1 != "host" { print $1 }')"
    _sfxtool_files -f
    return 0
    ;;
  --level)
    _sfxtool_words 'fast default best'
    return 0
    ;;
  --dos-names)
    _sfxtool_words 'refuse map'
    return 0
    ;;
  --overwrite)
    _sfxtool_words 'ask always never'
    return 0
    ;;
  --codepage)
    _sfxtool_words 'auto raw UTF-8 CP437 CP850 CP852 CP866 CP932'
    return 0
    ;;
  -d | --directory)
    _sfxtool_files -d
    return 0
    ;;
  --keyword | --mtime | -j | --jobs | -n | --name)
    return 0
    ;;
  -*)
    if _sfxtool_options "$tool" "$command" values | grep -qxF -- "$prev"; then
      _sfxtool_files -f
      return 0
    fi
    ;;
  esac

  if [[ $cur == -* ]]; then
    _sfxtool_words "$(_sfxtool_options "$tool" "$command")"
  else
    _sfxtool_files -f
  fi
  return 0
}

complete -F _sfxtool sfxtool
