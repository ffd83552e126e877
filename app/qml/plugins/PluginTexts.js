.pragma library

// Texts the plug-in views share.

// Said wherever the user agrees to install a plug-in: a native plug-in is
// not sandboxed, its worker runs as the user.
var nativeRights = "Native plugins run in their own process with your account's rights: "
        + "they can read and change your files and use the network."
