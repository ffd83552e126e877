import QtQuick

// A menu title or row label with its keyboard mnemonic underlined. The raw
// text marks the mnemonic with "&" ("&&" for a literal ampersand); the
// underline is always drawn, not only while Alt is held.
Text {
    property string menuText

    // Styled-text markup of a raw menu text: the first marked letter is
    // underlined, later marks are dropped, "<" and ">" stay literal.
    function markup(raw) {
        const escape = c => c === "<" ? "&lt;" : c === ">" ? "&gt;" : c
        let result = ""
        let underlined = false
        for (let i = 0; i < raw.length; ++i) {
            const c = raw[i]
            if (c !== "&") {
                result += escape(c)
                continue
            }
            if (i + 1 >= raw.length)
                break
            const next = raw[++i]
            if (next === "&") {
                result += "&amp;"
            } else if (!underlined) {
                result += "<u>" + escape(next) + "</u>"
                underlined = true
            } else {
                result += escape(next)
            }
        }
        return result
    }

    text: markup(menuText)
    textFormat: Text.StyledText
}
