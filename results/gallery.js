// Each gallery tile holds its address in data-src and gets it as src only while the tile is near the
// visible part of the page (within 1,250 px; an original within 250 px); a tile far from it gives its
// picture up again, so scrolling through a long gallery does not keep every picture. Lazy loading alone is
// not enough: the browser loads local files and cached answers at once, lazy or not. Observing a tile
// anew reports where it stands at once. A tile keeps the observer that watches it in watch.
// Originals near the view wait in a queue and load one at a time, the one nearest the visible part first;
// the next starts as one has loaded (and been drawn) or failed, and a tile that leaves the 250 px drops out
// of the queue or gives its place up. Each original in flight is decoded at full size as it arrives, so a
// screen of them loading together would hold a screen of full-size bitmaps.
// Every picture that loads is scaled once to its tile's size (createImageBitmap) and drawn into a canvas,
// which takes the tile's place while the picture gives up its src. Painted itself, a picture would stay
// decoded in the engine's cache of decoded pictures long after its tile was scrolled past, up to that
// cache's limit (64 MB of a gallery's copies), and an original would be held decoded at full size (24 MB
// for 3000 x 2000) for as long as its tile is near. Drawn from the scaled bitmap rather than the picture,
// the canvas keeps no reference to the picture. Drawn from another host, the canvas cannot be read back,
// so it is shown itself. Until then the tile stays hidden, so the picture itself is never painted.
// The canvas goes as the tile leaves its observer's margin; the tile then stands as a far one does, its
// address in data-src. The canvas is kept for the next tile to be drawn: one taken out of the page holds
// its pixels until it is collected as garbage, and a long gallery scrolled through would pile them up.
//
// Follows fallback.js in the page. Built into the program (cmake/embed_script.cmake) with each line
// trimmed, these comment lines left out and the lines joined with nothing between them: a line never breaks
// where a space must stand.
document.addEventListener("DOMContentLoaded",function(){
    // How far a tile stands from the visible part, then its top and left: the queue's order.
    var wait=[],spare=[],busy=0,at=function(p){
        var r=p.getBoundingClientRect();
        return [Math.max(0,r.top-innerHeight,-r.bottom),r.top,r.left];
    },
    // Starts the next original when none is loading.
    pump=function(){
        while(busy<1&&wait.length>0){
            var b=0,k=at(wait[0]);
            for(var i=1;i<wait.length;++i){
                var q=at(wait[i]);
                if(q[0]<k[0]||q[0]===k[0]&&(q[1]<k[1]||q[1]===k[1]&&q[2]<k[2])){
                    b=i;
                    k=q;
                }
            }
            var p=wait.splice(b,1)[0];
            p.waits=false;
            p.busy=true;
            ++busy;
            p.src=p.getAttribute("data-src");
        }
    },
    // Takes a tile out of the queue, or gives its place up.
    done=function(p){
        if(p.busy){
            p.busy=false;
            --busy;
        }
        if(p.waits){
            p.waits=false;
            wait.splice(wait.indexOf(p),1);
        }
    };
    var f=function(es,o){
        es.forEach(function(e){
            var p=e.target;
            // A canvas drawn for a tile: gone once it is far, the tile standing in its place again.
            if(p.tile!==undefined){
                if(!e.isIntersecting){
                    p.remove();
                    p.tile.small=undefined;
                    p.tile.style.display="";
                    o.unobserve(p);
                    p.tile=undefined;
                    spare.push(p);
                }
                return;
            }
            p.near=e.isIntersecting;
            if(p.near){
                if(!p.hasAttribute("src")&&p.small===undefined){
                    p.style.visibility="hidden";
                    if(o!==window.korvelClose)p.src=p.getAttribute("data-src");
                    else if(!p.waits&&!p.busy){
                        p.waits=true;
                        wait.push(p);
                    }
                }
            }
            else{
                done(p);
                if(p.hasAttribute("src")){
                    p.setAttribute("data-src",p.getAttribute("src"));
                    p.removeAttribute("src");
                }
            }
        });
        pump();
    };
    window.korvelNear=new IntersectionObserver(f,{rootMargin:"1250px 0px"});
    window.korvelClose=new IntersectionObserver(f,{rootMargin:"250px 0px"});
    document.addEventListener("load",function(e){
        var p=e.target;
        if(!(p instanceof HTMLImageElement)||p.near===undefined)return;
        var r=window.devicePixelRatio||1,w=Math.max(1,Math.round(p.width*r)),
        h=Math.max(1,Math.round(p.height*r)),s=p.getAttribute("src"),
        shown=function(){
            p.style.visibility="";
            done(p);
            pump();
        };
        createImageBitmap(p,{resizeWidth:w,resizeHeight:h,resizeQuality:"medium"}).then(function(b){
            // The tile has moved on, gone far or been drawn meanwhile.
            if(p.getAttribute("src")!==s||!p.near||p.small!==undefined){
                b.close();
                return;
            }
            var c=spare.pop()||document.createElement("canvas");
            c.width=w;
            c.height=h;
            c.style.width=p.width+"px";
            c.style.height=p.height+"px";
            c.title=p.title;
            c.getContext("2d").drawImage(b,0,0);
            b.close();
            c.tile=p;
            p.small=c;
            p.before(c);
            p.style.display="none";
            p.setAttribute("data-src",s);
            p.removeAttribute("src");
            p.watch.observe(c);
            shown();
        },shown);
    },true);
    document.addEventListener("error",function(e){
        var p=e.target;
        if(!(p instanceof HTMLImageElement))return;
        p.style.visibility="";
        done(p);
        pump();
    },true);
    document.querySelectorAll("img[data-src]").forEach(function(p){
        p.near=false;
        p.watch=window.korvelNear;
        window.korvelNear.observe(p);
    });
});
