# bash completion for keyvanectl

# Completes file names in the current word; with a pattern, only matching files (and folders to descend into).
_keyvanectl_files()
{
    local cur=$1 pattern=${2:-}
    compopt -o filenames 2>/dev/null
    if [[ -n $pattern ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X "!$pattern" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

_keyvanectl()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local commands="info devices profile backup restore export import lighting keycolours keys watch"
    local fields="mode= brightness= speed= direction= colour= colourful= preset= palette= rate="

    # The command is the first word that is not an option; what follows it belongs to the command.
    local i command="" sub="" args=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=${COMP_WORDS[i]}
            elif [[ $command == lighting && -z $sub ]]; then
                sub=${COMP_WORDS[i]}
            else
                ((args++))
            fi
            ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options="--help --yes"
        case $command in
        "" | keycolours) ;;
        *) options+=" --json" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi

    case $command in
    "")
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        ;;
    profile | keycolours)
        ((args == 0)) && mapfile -t COMPREPLY < <(compgen -W "1 2 3" -- "$cur")
        ;;
    backup | restore)
        ((args == 0)) && _keyvanectl_files "$cur"
        ;;
    export | import)
        ((args == 0)) && _keyvanectl_files "$cur" "*.json"
        ;;
    lighting)
        if [[ -z $sub ]]; then
            mapfile -t COMPREPLY < <(compgen -W "set defaults" -- "$cur")
        elif [[ $sub == set ]]; then
            compopt -o nospace 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -W "$fields" -- "$cur")
        fi
        ;;
    esac
}

complete -F _keyvanectl keyvanectl
