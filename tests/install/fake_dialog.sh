#!/bin/sh
# Stands in for zenity, kdialog and xmessage, linked under those names: instead of showing a
# dialog to a person, it appends its own name and each argument on a line of $DIALOG_LOG.
{
    echo "program: ${0##*/}"
    for argument in "$@"; do
        printf '%s\n' "$argument"
    done
} >>"${DIALOG_LOG:?DIALOG_LOG must name the file to record the dialog in}"
