#!/bin/sh
# compare.sh OLD NEW: every image and preview picture graphshots wrote must be
# byte-identical; PDF files are compared without their creation date and as
# pages rendered by pdftoppm (poppler-utils).
set -u
old="$1"
new="$2"
same=0
differ=0
missing=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in "$old"/*; do
    n="$(basename "$f")"
    if [ ! -e "$new/$n" ]; then
        echo "missing: $n"
        missing=$((missing + 1))
        continue
    fi
    case "$n" in
    *.pdf)
        sed 's/CreationDate ([^)]*)//' "$f" > "$work/a.pdf"
        sed 's/CreationDate ([^)]*)//' "$new/$n" > "$work/b.pdf"
        pdftoppm -r 72 "$f" "$work/a" && pdftoppm -r 72 "$new/$n" "$work/b"
        ok=yes
        cmp -s "$work/a.pdf" "$work/b.pdf" || ok=no
        for p in "$work"/a-*.ppm; do
            cmp -s "$p" "$work/b${p#"$work"/a}" || ok=no
        done
        rm -f "$work"/*.ppm
        ;;
    *) if cmp -s "$f" "$new/$n"; then ok=yes; else ok=no; fi ;;
    esac
    if [ "$ok" = yes ]; then
        same=$((same + 1))
    else
        echo "differs: $n"
        differ=$((differ + 1))
    fi
done
echo "$same files identical, $differ differ, $missing missing"
[ "$differ" -eq 0 ] && [ "$missing" -eq 0 ]
