import QtQuick

// Read-only rich text from outside (a definition's help, say) that loads
// nothing because of its markup. The text document asks the item that owns
// it for every picture, background, style sheet or page the markup names
// before it looks anywhere else; this item answers each with an empty
// value, so neither the document nor the view engine goes to a file, the
// program's resources or the network, however the markup is written.
TextEdit {
    textFormat: TextEdit.RichText
    readOnly: true

    // Called by the text document with its resource type and address. The
    // typed signature is the one the document looks for; an empty string
    // (not undefined) is an answer, so the search ends here.
    function loadResource(type: int, name: url): var {
        return ""
    }
}
