// Moves a picture that failed to load on to its next data-fallback-N address, and gives it that address's
// data-fallback-title-N, or else the data-fallback-title, when it has one. A gallery tile that is not near the visible part of the page keeps
// that address in data-src until it is: a failure answered from the browser's cache would otherwise move
// every tile sharing the address on at once, far ones included, and the browser fetches a lazy picture at
// once when its address changes after its first load. A tile that moves on to its last address, the
// original, is watched from then on by the close observer (see gallery.js): originals are large, and a
// gallery whose copies all fail would otherwise hold dozens of them. It reads addresses from attributes
// only: no address is ever part of script text. Listening on the document while capturing also sees the
// pictures' error events, which do not bubble.
//
// Built into the program (cmake/embed_script.cmake) with each line trimmed, these comment lines left out
// and the lines joined with nothing between them: a line never breaks where a space must stand.
document.addEventListener("error",function(e){
    var p=e.target;
    if(!(p instanceof HTMLImageElement)||!p.hasAttribute("src"))return;
    var n=Number(p.getAttribute("data-next")||1),a=p.getAttribute("data-fallback-"+n);
    if(a===null)return;
    p.setAttribute("data-next",String(n+1));
    var t=p.getAttribute("data-fallback-title-"+n);
    if(t===null)t=p.getAttribute("data-fallback-title");
    if(t!==null){
        p.title=t;
        document.title=t;
    }
    // A picture no observer watches: the single view's.
    if(p.near===undefined){
        p.src=a;
        return;
    }
    if(p.getAttribute("data-fallback-"+(n+1))===null){
        p.setAttribute("data-src",a);
        p.removeAttribute("src");
        p.near=false;
        window.korvelNear.unobserve(p);
        p.watch=window.korvelClose;
        window.korvelClose.observe(p);
        return;
    }
    if(p.near===false){
        p.setAttribute("data-src",a);
        p.removeAttribute("src");
    }else p.src=a;
},true);
