# bash completion for sfxtool: its commands, each command's options, the
# values of the options that take a few, and files.
#
# The commands and options are read from sfxtool's own --help, so that they
# are always the ones of the sfxtool being completed.

# The options "sfxtool [COMMAND] --help" lists, one a line; with values set,
# only those that take a value.
_sfxtool_options() {
  local tool=$1 command=$2 values=$3
  "$tool" ${command:+"$command"} --help 2>/dev/null |
    while read -r names value _; do
      case $names in
      -*) ;;
      *) continue ;;
      esac
      if [[ -n $values ]]; then
        # A value's name is in capitals ("FILE"); a description is not.
        [[ $value =~ ^[A-Z][A-Z_]+$ ]] || continue
      fi
      printf '%s\n' ${names//,/ }
    done
}

# The commands "sfxtool --help" lists, with their short names.
_sfxtool_commands() {
  "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/{
    s/^  \([a-z][a-z]*\)\(, \([a-z][a-z]*\)\)\{0,1\} .*/\1 \3/p
  }'
}

_sfxtool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local tool=${COMP_WORDS[0]} command= i
  COMPREPLY=()

  # The tool's own options take no value: the first other word is the
  # command.
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
    -?*) ;;
    *)
      command=${COMP_WORDS[i]}
      break
      ;;
    esac
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$(_sfxtool_options "$tool")" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$(_sfxtool_commands "$tool")" -- "$cur"))
    fi
    return 0
  fi
  case $command in
  l) command=list ;;
  t) command=test ;;
  x) command=extract ;;
  esac

  # The value of the option before the word.
  case $prev in
  --stub)
    COMPREPLY=($(compgen -W "host $("$tool" stubs 2>/dev/null |
      awk 'NR > 1 && $1 != "host" { print $1 }')" -- "$cur"))
    compopt -o filenames 2>/dev/null
    COMPREPLY+=($(compgen -f -- "$cur"))
    return 0
    ;;
  --level)
    COMPREPLY=($(compgen -W "fast default best" -- "$cur"))
    return 0
    ;;
  --dos-names)
    COMPREPLY=($(compgen -W "refuse map" -- "$cur"))
    return 0
    ;;
  --overwrite)
    COMPREPLY=($(compgen -W "ask always never" -- "$cur"))
    return 0
    ;;
  --codepage)
    COMPREPLY=($(compgen -W "auto raw UTF-8 CP437 CP850 CP852 CP866 CP932" \
      -- "$cur"))
    return 0
    ;;
  -d | --directory)
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
    return 0
    ;;
  --keyword | --mtime | -j | --jobs | -n | --name)
    return 0
    ;;
  -*)
    if [[ " $(_sfxtool_options "$tool" "$command" values | tr '\n' ' ') " == \
      *" $prev "* ]]; then
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return 0
    fi
    ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_sfxtool_options "$tool" "$command")" \
      -- "$cur"))
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
  return 0
}

complete -F _sfxtool sfxtool
