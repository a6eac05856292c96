// pmbeer.gif: the picture under the bouncing lens, a glass of beer on the
// bar at closing time. The lens magnifies about 2.6 times wherever it
// passes, so every part of the picture holds small detail: the bricks, the
// tiles of the counter, the bubbles, the letters of the signs.
#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 8 }

camera { location <0, 1.45, -3.6> look_at <0, 1.05, 0> angle 58 }

light_source { <-2.5, 3.5, -3> color rgb <1.0, 0.9, 0.75> * 1.2 }
light_source { <2.5, 2.2, -1.5> color rgb <1.0, 0.4, 0.7> * 0.5 shadowless }
light_source { <0, 2.0, 1.0> color rgb <1.0, 0.8, 0.4> * 0.4 shadowless }

// The wall: small bricks.
plane { -z, -1.2
  pigment { brick color rgb <0.55, 0.52, 0.48> color rgb <0.45, 0.12, 0.06> brick_size <0.25, 0.085, 0.125> mortar 0.012 }
  normal { granite 0.15 scale 0.05 }
  finish { diffuse 0.8 }
}

// The counter: small tiles of two colours.
box { <-4, 0, -3>, <4, 0.8, 1.2>
  pigment { checker rgb <0.08, 0.12, 0.3> rgb <0.75, 0.72, 0.6> scale 0.08 }
  finish { specular 0.6 roughness 0.01 reflection 0.12 }
}

// The glass, the beer and its head.
#declare Glass = material {
  texture { pigment { rgbf <0.97, 0.99, 1.0, 0.95> } finish { specular 0.9 roughness 0.001 reflection { 0.05, 0.3 fresnel on } } }
  interior { ior 1.5 }
}
difference {
  cylinder { <0, 0.8, 0>, <0, 1.75, 0>, 0.3 }
  cylinder { <0, 0.85, 0>, <0, 1.8, 0>, 0.27 }
  material { Glass }
}
cylinder { <0, 0.851, 0>, <0, 1.55, 0>, 0.268
  pigment { rgbf <0.95, 0.55, 0.05, 0.75> }
  finish { specular 0.4 roughness 0.02 }
  interior { ior 1.33 }
}
// Bubbles rising in the beer.
#declare R = seed(1994);
#declare I = 0;
#while (I < 90)
  #declare A = rand(R) * 2 * pi;
  #declare D = sqrt(rand(R)) * 0.24;
  sphere { <D * cos(A), 0.87 + rand(R) * 0.66, D * sin(A)>, 0.006 + rand(R) * 0.01
    pigment { rgbf <1, 0.95, 0.8, 0.6> } finish { specular 0.8 roughness 0.002 }
  }
  #declare I = I + 1;
#end
blob { threshold 0.5
  #declare I = 0;
  #while (I < 40)
    #declare A = rand(R) * 2 * pi;
    #declare D = sqrt(rand(R)) * 0.26;
    sphere { <D * cos(A), 1.56 + rand(R) * 0.08, D * sin(A)>, 0.08, 1 }
    #declare I = I + 1;
  #end
  pigment { rgb <1.0, 0.97, 0.88> } finish { diffuse 0.9 specular 0.2 }
}

// A coaster under the glass, lettered round the edge.
cylinder { <0, 0.8, 0>, <0, 0.805, 0>, 0.42 pigment { rgb <0.8, 0.1, 0.08> } }
#declare K = 0;
#declare Rim = "PM BEER * BREWED IN THE LAB * ";
#while (K < strlen(Rim))
  text { ttf "DejaVuSans-Bold.ttf" substr(Rim, K + 1, 1) 0.002, 0
    pigment { rgb 1 } scale 0.06 rotate x * 90 translate <-0.015, 0.808, -0.39> rotate y * (K * 360 / strlen(Rim))
  }
  #declare K = K + 1;
#end

// The neon signs.
text { ttf "DejaVuSans-Bold.ttf" "PM BEER" 0.05, 0
  pigment { rgb <1.0, 0.3, 0.6> } finish { emission 1 diffuse 0 }
  scale 0.42 translate <-1.75, 2.15, 1.1>
}
text { ttf "DejaVuSans-Bold.ttf" "OPEN TILL 4AM" 0.05, 0
  pigment { rgb <0.3, 0.9, 1.0> } finish { emission 1 diffuse 0 }
  scale 0.17 translate <0.35, 2.3, 1.1>
}
text { ttf "DejaVuSans-Bold.ttf" "KV LAB 1994" 0.05, 0
  pigment { rgb <1.0, 0.85, 0.2> } finish { emission 1 diffuse 0 }
  scale 0.17 translate <0.45, 2.08, 1.1>
}

// Bottles on the shelf behind.
box { <-3, 1.42, 0.6>, <3, 1.46, 1.2> pigment { rgb <0.35, 0.18, 0.08> } }
#declare B = 0;
#while (B < 9)
  #declare X = -2.05 + B * 0.5 + (B > 3 ? 0.45 : 0);
  #declare Colour = (mod(B, 3) = 0 ? <0.1, 0.5, 0.1> : (mod(B, 3) = 1 ? <0.5, 0.25, 0.02> : <0.1, 0.2, 0.55>));
  union {
    cylinder { <0, 0, 0>, <0, 0.3, 0>, 0.07 }
    cone { <0, 0.3, 0>, 0.07, <0, 0.4, 0>, 0.025 }
    cylinder { <0, 0.4, 0>, <0, 0.47, 0>, 0.025 }
    pigment { rgbf <Colour.x, Colour.y, Colour.z, 0.6> }
    finish { specular 0.9 roughness 0.002 reflection 0.1 }
    interior { ior 1.5 }
    translate <X, 1.46, 0.9>
  }
  #declare B = B + 1;
#end
