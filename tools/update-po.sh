#!/usr/bin/env bash
# The message catalogue: po/hardclone.pot from the English texts in
# src/app/texts.cc, and every po/<lang>.po brought up to date with it.
#   bash tools/update-po.sh           rewrite the template, merge the languages
#   bash tools/update-po.sh --check   fail when either is behind the code
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
xgettext --language=C++ --from-code=UTF-8 --keyword=N_ --keyword=NP_:1,2 \
  --add-comments=TRANSLATORS: --no-location --package-name=hardclone --package-version=1.00 \
  --copyright-holder="the hardclone developers" -o "$fresh" src/app/texts.cc
# The texts are UTF-8; the template says so, and carries no creation date,
# so that an unchanged catalogue stays byte for byte the same.
sed -i -e 's/charset=CHARSET/charset=UTF-8/' -e '/^"POT-Creation-Date: /d' "$fresh"

if [ "${1:-}" = "--check" ]; then
  status=0
  # The template holds exactly the code's texts, and each language all of them.
  for pair in "po/hardclone.pot $fresh" "$fresh po/hardclone.pot"; do
    read -r have want <<<"$pair"
    if ! report=$(msgcmp --use-untranslated "$have" "$want" 2>&1) || [ -n "$report" ]; then
      echo "po/hardclone.pot is behind src/app/texts.cc: run tools/update-po.sh" >&2
      echo "$report" >&2
      status=1
    fi
  done
  for po in po/*.po; do
    if ! report=$(msgcmp --use-untranslated "$po" "$fresh" 2>&1) || [ -n "$report" ]; then
      echo "$po does not match the code's texts:" >&2
      echo "$report" >&2
      status=1
    fi
    msgfmt --check -o /dev/null "$po" || status=1
    # Every text has its translation: none empty, none only guessed.
    for kind in --untranslated --only-fuzzy; do
      left=$(msgattrib $kind --no-obsolete "$po")
      if [ -n "$left" ]; then
        echo "$po has texts without a translation ($kind):" >&2
        echo "$left" | grep '^msgid' >&2
        status=1
      fi
    done
  done
  exit $status
fi

cp "$fresh" po/hardclone.pot
for po in po/*.po; do
  msgmerge --quiet --update --backup=none --no-location "$po" po/hardclone.pot
done
