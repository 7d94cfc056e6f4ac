// A gauge panel drawn in a canvas, as the bench's host draws it, from the
// scene the host sends once and the elements' states it sends as they
// change (bench/page/panel_json.h says the format). The page only draws:
// which image an icon shows, where a needle points and how far a wheel has
// turned were all worked out by the host.
//
//   const panel = new GaugePanel(scene);
//   await panel.ready;
//   panel.draw(canvas, states);   // states[gauge][element] = [hidden, image, a, b]
//   panel.apply(states, change);  // change = [gauge, element, hidden, image, a, b]
'use strict';

class GaugePanel {
  constructor(scene) {
    this.scene = scene;
    this.images = new Map();
    const loads = [];
    for (const [key, uri] of Object.entries(scene.bitmaps)) {
      const image = new Image();
      this.images.set(key, image);
      loads.push(new Promise((resolve, reject) => {
        image.onload = resolve;
        image.onerror = () => reject(new Error('bitmap ' + key + ' cannot be decoded'));
      }));
      image.src = uri;
    }
    this.ready = Promise.all(loads);
    // One canvas at face size a gauge, and one for seeing a moving
    // element through its window.
    this.faces = scene.gauges.map(g => GaugePanel.canvas(g.faceWidth, g.faceHeight));
    this.scratch = GaugePanel.canvas(1, 1);
  }

  static canvas(width, height) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    return c;
  }

  // Every element hidden, showing its own bitmap: before the first state.
  emptyStates() {
    return this.scene.gauges.map(g => g.elements.map(() => [1, 0, 0, 0]));
  }

  apply(states, change) {
    states[change[0]][change[1]] = change.slice(2, 6);
  }

  image(gauge, number) {
    return this.images.get(gauge.name + '/' + number);
  }

  drawGauge(index, states) {
    const gauge = this.scene.gauges[index];
    const face = this.faces[index];
    const ctx = face.getContext('2d');
    ctx.clearRect(0, 0, face.width, face.height);
    gauge.elements.forEach((element, i) => {
      const [hidden, number, a, b] = states[i];
      if (hidden) return;
      const image = this.image(gauge, number);
      if (!image) return;
      if (element.kind === 'needle' && element.turned) {
        ctx.save();
        ctx.translate(element.px, element.py);
        ctx.rotate(a);
        ctx.drawImage(image, -element.ox, -element.oy);
        ctx.restore();
      } else if (element.kind === 'moving' && element.window) {
        const window = this.image(gauge, element.window);
        const s = this.scratch;
        s.width = window.width;
        s.height = window.height;
        const sc = s.getContext('2d');
        sc.drawImage(image, -a, -b);
        sc.globalCompositeOperation = 'destination-in';
        sc.drawImage(window, 0, 0);
        sc.globalCompositeOperation = 'source-over';
        ctx.drawImage(s, element.x, element.y);
      } else if (element.kind !== 'other') {
        ctx.drawImage(image, element.x, element.y);
      }
    });
    return face;
  }

  // Draws the whole panel into `canvas`, scaled to the canvas's size.
  draw(canvas, states) {
    const ctx = canvas.getContext('2d');
    const scale = canvas.width / this.scene.width;
    const [r, g, b] = this.scene.background;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = `rgb(${r},${g},${b})`;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.scale(scale, canvas.height / this.scene.height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    this.scene.gauges.forEach((gauge, index) => {
      ctx.drawImage(this.drawGauge(index, states[index]), gauge.x, gauge.y, gauge.width,
                    gauge.height);
    });
    ctx.restore();
  }

  // The gauge under a point of the page (the topmost), and the point in
  // that gauge's own face pixels, whatever the canvas's scale: {gauge, x,
  // y}, or null. For a page that sends clicks to the host, which finds the
  // click area itself.
  gaugeAt(canvas, clientX, clientY) {
    const box = canvas.getBoundingClientRect();
    const px = (clientX - box.left) * this.scene.width / box.width;
    const py = (clientY - box.top) * this.scene.height / box.height;
    for (let i = this.scene.gauges.length - 1; i >= 0; --i) {
      const g = this.scene.gauges[i];
      if (px >= g.x && px < g.x + g.width && py >= g.y && py < g.y + g.height) {
        return {gauge: g.name,
                x: Math.floor((px - g.x) * g.faceWidth / g.width),
                y: Math.floor((py - g.y) * g.faceHeight / g.height)};
      }
    }
    return null;
  }
}
